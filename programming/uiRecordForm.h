// The shape of the forms that edit one record behind a register key (a
// payment medium, a department, a surcharge or discount, a flat-PLU key): the
// record's number in the constructor, a bold heading naming it over the
// form's rows, and "Aceptar" journalling the record for the registers,
// writing it and closing. A write the file refuses says why and keeps the
// form open with what it shows; its entry sends what the file holds. A
// record written whose flush fails is said and the form closes, as the file
// holds what it showed. "Cancelar" and the window's close button write
// nothing.
#pragma once

#include <cstdint>
#include <string>

#include <gtkmm/label.h>

#include "base/Errors.h"
#include "base/TextConversion.h"
#include "editors/EditOutcome.h"
#include "editors/RecordLookup.h"
#include "store/Catalogue.h"
#include "store/DataFile.h"
#include "store/DatafileRegistry.h"
#include "store/JournalledEdit.h"
#include "store/Updates.h"
#include "ui/MessageBoxes.h"
#include "ui/uiForm.h"
#include "ui/uiWindow.h"

// Journals the record for the registers and writes it (replacing the one
// of the same key, or adding it). A refused write shows "No se pudo escribir
// <noun>: (context: text)" and gives false. A journal entry that cannot be
// made, or a flush of the file that fails, is said naming the record (name,
// code page 850), but the record stands written and true is given.
template <class T>
bool WriteAndJournal(DataFile<T>& file, Updates& journal, const T& record, const char* noun,
                     const std::string& name)
{
    if (SayEditOutcome(JournalAndWrite(file, journal, record), name, FileName<T>()))
        return true;
    const ErrorRecord& error = LastErrorRecord();
    ShowError("No se pudo escribir %s: (%s: %s)", noun, error.context, error.text);
    return false;
}

template <class T>
class uiRecordForm : public uiForm
{
public:
    ~uiRecordForm() override = default;

    Gtk::Label& Heading() { return heading; }

protected:
    // The title and the heading, which the number follows, in code page 850;
    // the noun names the record in messages ("pago"). Only the low 16
    // bits of the number count. A record that stands in the file but cannot
    // be read is reported, and the form then cannot be accepted, so that
    // nothing made of empty fields is written over it.
    uiRecordForm(const char* title, const char* headingText, const char* recordNoun, int recordNumber)
        : uiForm(title),
          file(*GetDataFile<T>(true)),
          number(static_cast<uint16_t>(recordNumber)),
          noun(recordNoun)
    {
        record.Numero = static_cast<uint16_t>(number);
        lookup = LookUpRecord(file, record);
        if (lookup == RecordLookup::Unreadable) {
            const ErrorRecord& error = LastErrorRecord();
            ShowError("No se pudo leer %s %u: (%s: %s)", noun, number, error.context, error.text);
            AcceptButton().set_sensitive(false);
        }

        // The heading over the rows.
        heading.set_text(OemToUtf8(std::string(headingText) + " " + std::to_string(number)));
        SetWidgetFont(heading, 10, true, false);
        Fields().pack_start(heading, Gtk::PACK_SHRINK);
    }

    // Sets the record's fields from what the form shows; false, after saying
    // why, refuses the accept and keeps the form open.
    virtual bool ReadFields(T& edited) = 0;

    bool Stored() const { return lookup == RecordLookup::Found; }

    DataFile<T>& file;
    Updates journal;
    // The record as the file holds it; with only its number set when the
    // file lacks it, for the form to give it its defaults.
    T record{};
    const unsigned number;

private:
    bool Accept() override
    {
        if (lookup == RecordLookup::Unreadable)
            return false;
        T edited = record;
        edited.Numero = static_cast<uint16_t>(number);
        if (!ReadFields(edited))
            return false;
        if (!WriteAndJournal(file, journal, edited, noun, std::string(noun) + " " + std::to_string(number)))
            return false;
        record = edited;
        return true;
    }

    const char* noun;
    RecordLookup lookup = RecordLookup::Missing;
    Gtk::Label heading;
};
