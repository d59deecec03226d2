// What the program loads before its main window can work: the application
// folder, host.a, the date format and the general point-of-sale preferences
// (prefs.f section 0), and the report printer's margins.
#ifndef QVX_STORE_STARTUPSETTINGS_H
#define QVX_STORE_STARTUPSETTINGS_H

#include <cstdint>
#include <string>

// The general point-of-sale preferences (prefs.f section 0), as the
// point-of-sale preferences dialog shows and stores them. The keys and their
// stored forms: store/PreferenceVariables.h.
struct GeneralPreferencesRecord {
    uint32_t WeighPrefix = 0;               // variable 0
    bool WeighCodeIsWeight = false;         // variable 1: "Peso" / "Precio"
    uint32_t ProgrammingPassword = 0;       // variable 2
    bool NormalizeAmounts = false;          // variable 3
    bool BottleReturnWarning = false;       // variable 7
    bool SubtotalOnCustomerDisplay = false; // variable 9
    bool CheckDrawer = false;               // variable 10
    bool CheckPaper = false;                // variable 14
    bool CustomerDisplay = false;           // variable 12
    bool FloatingCashier = false;           // variable 13
    bool ModeKey = false;                   // variable 11
    uint32_t CustomerEntryMode = 'D';       // variable 4: 'D', 'S' or 'T'
    bool AccumulateItems = false;           // variable 5
    uint32_t StubCopies = 0;                // variable 6
    char VoidDescription[41] = {};          // variable 8, code page 850
};

extern GeneralPreferencesRecord GeneralPreferences;
// Preference (1, 1) "Usar horario de verano".
extern bool UseSummerTime;

// The working directory when LoadStartupSettings ran; empty before.
extern std::string ApplicationFolder;

// The programming password's default while prefs.f has no record (0, 2):
// host.a [Programming] DefaultPassword, else the installation's 9361.
uint32_t DefaultProgrammingPassword();

// Remembers the application folder, loads host.a from it (ending the program
// with "Can't open host.a" when it cannot), the date format and the general
// preferences, and sets the report printer's margins. Once, at start.
void LoadStartupSettings();

// DateFormat and UseSummerTime from preferences (1, 0) and (1, 1).
void LoadDateFormat();

// Every field of GeneralPreferences from the prefs.f of the working
// directory, or its default.
void LoadGeneralPreferences();

#endif
