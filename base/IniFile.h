// The settings file: sections of key=value lines held in memory. HostSettings
// is host.a of the application folder.
#ifndef QVX_BASE_INIFILE_H
#define QVX_BASE_INIFILE_H

#include <cstddef>
#include <map>
#include <string>

class IniFile {
public:
    // Names, keys and values compare byte by byte.
    using Keys = std::map<std::string, std::string>;
    using Sections = std::map<std::string, Keys>;

    IniFile();
    ~IniFile();

    // Adds what the file holds to what is in memory; false when the file
    // cannot be read (the path is kept all the same).
    bool Load(const std::string& path);

    // Writes every section to the loaded path, through a temporary file in
    // the same folder that replaces the old one only when written whole; in
    // place where no file may be created in that folder. Saved means on the
    // disk (the file and its name flushed). False, with the
    // file that failed in the last-error record, when it could not be saved.
    bool Save();

    const std::string& Path() const { return path_; }
    const Sections& AllSections() const { return sections_; }

    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& defaultValue) const;
    void GetText(const char* section, const char* key, const char* defaultValue,
                 char* buffer, size_t size) const;
    int GetInt(const std::string& section, const std::string& key, int defaultValue) const;
    bool GetBool(const std::string& section, const std::string& key, bool defaultValue) const;

    void SetString(const std::string& section, const std::string& key, const std::string& value);
    void SetInt(const std::string& section, const std::string& key, int value);
    void SetBool(const std::string& section, const std::string& key, bool value);

    // Trims blanks off both ends in place; null when the result is empty or
    // begins with the comment character (0: only empty text is refused).
    static char* CleanLine(char* line, char comment);
    // The trimmed name of a line "[name]"; empty when it does not end in "]".
    static std::string ParseSection(const char* line);
    // Splits key=value at the first run of "="; both must be non-empty.
    static bool ParseKeyValue(char* line, std::string& key, std::string& value);

private:
    void TakeLine(char* line, std::string& section);
    bool WriteInPlace(const std::string& text);

    Sections sections_;
    std::string path_;
};

extern IniFile HostSettings;

#endif
