#include "sales/FamilyConsolidation.h"

#include "base/Errors.h"
#include "base/FileSystem.h"
#include "base/RawFile.h"
#include "link/CommLink.h"
#include "platform/Recoveries.h"
#include "sales/SalesText.h"
#include "store/Catalogue.h"
#include "store/DataFile.h"
#include "store/Records.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

const char* const FamilyFile = "acumfam.f";

// The state an entry is in as far as its sales go.
bool IsClosed(FolderStep step)
{
    return step >= FolderStep::Closed;
}

// The summary text of a closed Z: its date, and why it is the PC's.
std::string ClosedText(const FolderState& state)
{
    const std::string date = DateText(state.date);
    switch (state.origin) {
    case DateOrigin::InvalidRegisterDate:
        return "Fecha inv\xA0" "lida; consolidada con la fecha de esta PC, " + date;  // inválida
    case DateOrigin::LostReply:
        return "Z cerrada sin respuesta; consolidada con la fecha de esta PC, " + date;
    case DateOrigin::Register:
    case DateOrigin::Pc:
        break;
    }
    return date;
}

FolderFile ReadFamilyFolderFile(const std::string& name, unsigned node, uint32_t z, ReceivedData& data)
{
    // 1-2. Relative to the configuration folder; no recovery.
    char path[512];
    std::snprintf(path, sizeof path, "%s/%s", name.c_str(), FamilyFile);
    DataFile<AcumuladoFamilias> file;
    if (!file.Open(path))
        return FolderFile::Unreadable;

    // 3.
    const uint32_t count = file.GetCount();
    if (count == 0) {
        file.Close();
        return FolderFile::Empty;
    }

    // 4. Stored, not added: a key keeps its last record.
    ReceivedZ& entry = data[CajaZ{node, z}];
    AcumuladoFamilias record;
    for (uint32_t i = 0; i < count && file.ReadRecord(record); ++i) {
        if (record.Cantidad == 0)
            continue;
        entry.sales[record.Cajero][record.Fam][record.SubFam] =
            Numerics::Totals(record.Cantidad, record.Monto);
    }

    // 5.
    file.Close();
    return FolderFile::Records;
}

// Adds the entry's sales to the copy of cfams.f, under the date.
bool AddFamilyTotals(const std::string& copyPath, PackedDate date, const CashierTotals& sales)
{
    DataFile<ConsolidadoFamilias> copy;
    if (!OpenCopyOf(FileName<ConsolidadoFamilias>(), copyPath, copy))
        return false;
    for (const auto& cashier : sales) {
        for (const auto& family : cashier.second) {
            for (const auto& subfamily : family.second) {
                ConsolidadoFamilias record;
                record.Fecha = date;
                record.Cajero = static_cast<uint16_t>(cashier.first);
                record.Familia = static_cast<uint16_t>(family.first);
                record.SubFamilia = static_cast<uint16_t>(subfamily.first);
                ConsolidadoFamilias stored = record;
                const Numerics::Totals& totals = subfamily.second;
                if (copy.Find(record) && copy.ReadRecord(stored)) {
                    record.Cantidad = stored.Cantidad + totals.quantity.Value();
                    record.Monto = stored.Monto + totals.amount.Value();
                } else {
                    record.Cantidad = totals.quantity.Value();
                    record.Monto = totals.amount.Value();
                }
                if (!copy.Write(record))
                    return false;
            }
        }
    }
    return true;
}

// The steps of one Z close on one register's link.
class ZClose {
public:
    ZClose(const CajaZ& key, ReceivedZ& entry, LinkLog log)
        : key_(key), entry_(entry), name_(ReceivedFolderName(key.caja, key.Z)), log_(log)
    {
    }

    ResultadoZ Run();

private:
    CommLink& Link()
    {
        if (!link_)
            link_ = std::make_unique<CommLink>(NodeBit(key_.caja), log_);
        return *link_;
    }
    int& Result() { return Link().result[key_.caja - 1]; }

    bool SetState(FolderStep step, PackedDate date = 0, DateOrigin origin = DateOrigin::Register)
    {
        FolderState next{step, date, origin};
        if (!WriteFolderState(name_, next))
            return false;
        entry_.state = next;
        return true;
    }
    // The register's Z number now; false (with its result code) when it
    // cannot tell.
    bool CurrentZ(uint32_t& number) { return Link().GetZNumber(number); }
    ResultadoZ Fail(const std::string& text)
    {
        ResultadoZ result;
        result.text = text;
        return result;
    }
    // Its Z number is past the folder's: the Z was closed without our
    // hearing of it, and is booked under the PC's date.
    bool ClosedUnheard() { return SetState(FolderStep::Closed, Today().Packed(), DateOrigin::LostReply); }
    int ReceiveAgain();
    ResultadoZ CloseNow();
    ResultadoZ Book(bool closedNow, bool closedBefore);

    const CajaZ key_;
    ReceivedZ& entry_;
    const std::string name_;
    LinkLog log_;
    std::unique_ptr<CommLink> link_;
};

// Receives the register's accumulators into its folder again; the entry then
// holds what was received. The result as ReceiveIntoFolder gives it.
int ZClose::ReceiveAgain()
{
    const int code = ReceiveIntoFolder<AcumuladoFamilias>(Link(), key_.caja, name_);
    ReceivedData loaded;
    ReadFamilyFolderFile(name_, key_.caja, key_.Z, loaded);
    entry_.sales = loaded[key_].sales;
    entry_.state = FolderState{code == 0 ? FolderStep::Received : FolderStep::Receiving, 0,
                               DateOrigin::Register};
    return code;
}

ResultadoZ ZClose::Run()
{
    const bool wasClosed = IsClosed(entry_.state.step);
    if (!entry_.stateRead || !entry_.fileRead) {
        const char* kind = nullptr;
        return Fail(EntryProblem(entry_, kind) + (wasClosed ? "; no se pudo consolidar" : "; Z no realizada"));
    }

    // A register that is no target is not closed (what it closed before is
    // booked all the same).
    if (!entry_.target && entry_.state.step < FolderStep::Closing)
        return Fail(std::string(NotTargetText) + "; Z no realizada");

    // An entry received without sales gets its folder now: it is received
    // again before its close like every other.
    bool receiveFirst = false;
    if (!entry_.folder) {
        if (!MakeDirectory(name_))
            return Fail("No se pudo crear " + name_ + "; Z no realizada");
        entry_.folder = true;
        entry_.state = FolderState();
        receiveFirst = true;
    }

    for (;;) {
        switch (entry_.state.step) {
        case FolderStep::Receiving:
        case FolderStep::Received: {
            uint32_t number = 0;
            if (!CurrentZ(number))
                return Fail(std::string("Error en Z: ") + ErrorText(Result()));
            if (number > key_.Z) {
                if (!ClosedUnheard())
                    return Fail("No se pudo guardar el estado " + LocalError());
                continue;
            }
            if (number < key_.Z)
                return Fail(Formatted("Error en Z: la caja est\xA0 en la Z %u", static_cast<unsigned>(number)));
            if (entry_.state.step == FolderStep::Receiving && !receiveFirst)
                return Fail("Recepci\xA2" "n incompleta; Z no realizada");  // Recepción
            return CloseNow();
        }
        case FolderStep::Closing: {
            // Whether the Z asked for last time was closed: its number tells.
            platform::NoteRecovery(platform::Recovery::CloseSettled);
            uint32_t number = 0;
            if (!CurrentZ(number))
                return Fail(std::string("Error en Z: ") + ErrorText(Result()) + "; Z sin confirmar");
            if (number > key_.Z) {
                if (!ClosedUnheard())
                    return Fail("No se pudo guardar el estado " + LocalError());
                continue;
            }
            if (number < key_.Z)
                return Fail(Formatted("Error en Z: la caja est\xA0 en la Z %u", static_cast<unsigned>(number)));
            if (!SetState(FolderStep::Received))
                return Fail("No se pudo guardar el estado " + LocalError());
            continue;
        }
        case FolderStep::Closed:
        case FolderStep::Consolidating:
        case FolderStep::Consolidated:
            return Book(false, wasClosed);
        }
    }
}

// Receives the register again, closes its Z and books what it closed.
ResultadoZ ZClose::CloseNow()
{
    const int received = ReceiveAgain();
    if (received != 0)
        return Fail("Error al recibir: " + ReceptionText(received) + "; Z no realizada");

    // From here the register may close: the folder must say so first.
    if (!SetState(FolderStep::Closing))
        return Fail("No se pudo guardar el estado " + LocalError() + "; Z no realizada");
    unsigned char record[ZRecordSize];
    if (Link().DoZ(key_.Z, record)) {
        Date date(record[6] | record[7] << 8, record[5], record[4]);
        DateOrigin origin = DateOrigin::Register;
        if (date.IsInvalid()) {
            date = Today();
            origin = DateOrigin::InvalidRegisterDate;
        }
        if (!SetState(FolderStep::Closed, date.Packed(), origin)) {
            ResultadoZ result = Fail("Z cerrada; no se pudo guardar el estado " + LocalError());
            result.ok = result.closedNow = true;
            return result;
        }
        return Book(true, false);
    }

    // No reply: its Z number tells whether it closed.
    const std::string failure = ErrorText(Result());
    uint32_t number = 0;
    if (!CurrentZ(number))
        return Fail("Error en Z: " + failure + "; Z sin confirmar");
    if (number == key_.Z) {
        SetState(FolderStep::Received);
        return Fail("Error en Z: " + failure);
    }
    if (number < key_.Z || !ClosedUnheard())
        return Fail("Error en Z: " + failure + "; Z sin confirmar");
    return Book(true, false);
}

// Consolidates the closed folder into cfams.f and removes it.
ResultadoZ ZClose::Book(bool closedNow, bool closedBefore)
{
    ResultadoZ result;
    result.ok = true;
    result.closedNow = closedNow;
    result.text = ClosedText(entry_.state);
    if (closedBefore)
        result.text += " (Z ya cerrada)";

    const PackedDate date = entry_.state.date;
    const CashierTotals& sales = entry_.sales;
    std::vector<ConsolidatedFile> files = {
        {ConsolidadoFamilias::DatafileCode,
         [&](const std::string& copy) { return AddFamilyTotals(copy, date, sales); }},
    };
    if (!Consolidate(name_, entry_.state, files)) {
        result.text += "; no se pudo consolidar " + LocalError();
        return result;
    }
    if (!RemoveReceivedFolder(name_)) {
        std::printf("Fall\xA2 borrar %s!\n", name_.c_str());  // Falló
        std::fflush(stdout);
    }
    entry_.folder = false;
    entry_.sales.clear();
    return result;
}

}  // namespace

std::string ReceivedFolderName(unsigned node, uint32_t z)
{
    return Formatted("%u.%u.z", node, static_cast<unsigned>(z));
}

std::string EntryProblem(const ReceivedZ& entry, const char*& kind)
{
    kind = ErrorKind;
    if (!entry.stateRead)
        return "Estado ilegible";
    if (!entry.fileRead)
        return "No se pudo leer acumfam.f";
    if (entry.folder && entry.state.step == FolderStep::Receiving)
        return "Recepci\xA2" "n incompleta";  // Recepción
    kind = WarningKind;
    if (entry.folder && entry.state.step == FolderStep::Closing)
        return "Z pedida sin respuesta";
    if (entry.folder && IsClosed(entry.state.step))
        return "Z cerrada, falta consolidar";
    if (!entry.target)
        return NotTargetText;
    return std::string();
}

bool LoadFolder(const std::string& name, unsigned node, uint32_t z, ReceivedData& data)
{
    return ReadFamilyFolderFile(name, node, z, data) == FolderFile::Records;
}

void LoadReceivedFolders(ReceivedData& data)
{
    // 1-2.
    data.clear();

    // 3.
    for (const std::string& name : ListDirectory(".z")) {
        // 3.1-3.2. "<node>.<Z>" read from their leading digits.
        const size_t dot = name.find('.');
        const std::string zText = name.substr(dot + 1, name.find('.', dot + 1) - dot - 1);
        const unsigned long node = std::strtoul(name.substr(0, dot).c_str(), nullptr, 10);
        const unsigned long z = std::strtoul(zText.c_str(), nullptr, 10);
        if (node == 0 || z == 0 || node > 32 || z > UINT32_MAX ||
            !std::isdigit(static_cast<unsigned char>(name[0])) ||
            !std::isdigit(static_cast<unsigned char>(zText.c_str()[0])))
            continue;
        const CajaZ key{static_cast<uint32_t>(node), static_cast<uint32_t>(z)};

        // A folder's sales are kept until they are booked, whatever the
        // target registers are now.
        FolderState state;
        const bool stateRead = ReadFolderState(name, state);
        if (stateRead && state.step == FolderStep::Consolidated) {
            platform::NoteRecovery(platform::Recovery::BookedFolderRemoved);
            if (!RemoveReceivedFolder(name))
                std::printf("Fall\xA2 borrar %s!\n", name.c_str());  // Falló
            continue;
        }

        // 3.4. A folder with nothing worth keeping goes: no records, or an
        // unreadable file of a Z that was never closed.
        const FolderFile file = ReadFamilyFolderFile(name, key.caja, key.Z, data);
        const bool keep = file == FolderFile::Records ||
                          (file == FolderFile::Unreadable && (!stateRead || IsClosed(state.step)));
        if (!keep) {
            platform::NoteRecovery(platform::Recovery::UnkeptFolderRemoved);
            data.erase(key);
            if (!RemoveTree(name))
                std::printf("Fall\xA2 borrar %s!\n", name.c_str());  // Falló
            continue;
        }
        ReceivedZ& entry = data[key];
        entry.folder = true;
        entry.state = state;
        entry.stateRead = stateRead;
        entry.fileRead = file != FolderFile::Unreadable;
        entry.target = IsTargetRegister(key.caja);
    }
    std::fflush(stdout);
}

ReceiveOutcome ReceiveRegister(unsigned node, LinkLog log, ReceivedData& data)
{
    ReceiveOutcome outcome;

    // Not a word to a register that is no target.
    if (!IsTargetRegister(node)) {
        outcome.message = NotTargetText;
        return outcome;
    }

    // 2-3.
    CommLink link(NodeBit(node), log);
    uint32_t z = 0;
    if (!link.GetZNumber(z) || z == 0) {
        outcome.message = ErrorText(link.result[node - 1]);
        return outcome;
    }

    // 4-5. The same Z received again takes its folder again; a folder
    // whose Z is closed holds booked sales and is never received into.
    const std::string name = ReceivedFolderName(node, z);
    const CajaZ key{node, z};
    if (FileExists(name)) {
        FolderState state;
        if (!ReadFolderState(name, state)) {
            outcome.message = "Estado ilegible " + LocalError();
            return outcome;
        }
        if (IsClosed(state.step)) {
            outcome.message = "Z cerrada, falta consolidar";
            return outcome;
        }
    }
    ReceivedZ& entry = data[key];
    entry.sales.clear();

    // 6.
    if (!FileExists(name) && !MakeDirectory(name)) {
        outcome.uncreatedFolder = name;
        return outcome;
    }

    // 7-11.
    const int code = ReceiveIntoFolder<AcumuladoFamilias>(link, node, name);
    entry.folder = true;
    entry.stateRead = entry.fileRead = true;
    entry.target = true;
    entry.state = FolderState{code == 0 ? FolderStep::Received : FolderStep::Receiving, 0,
                              DateOrigin::Register};
    if (code != 0)
        outcome.message = ReceptionText(code);

    // 12. Nothing received: the folder goes. A register known to be without
    // sales keeps an empty entry, to be closed without sales; one whose
    // reception failed is not known to be.
    if (!LoadFolder(name, node, z, data)) {
        if (code == 0)
            outcome.message = "No hay nuevas ventas";
        if (!RemoveTree(name)) {
            std::printf("No se pudo borrar %s!!\n", name.c_str());
            std::fflush(stdout);
        }
        if (code == 0) {
            data[key] = ReceivedZ();
        } else {
            data.erase(key);
        }
    }
    return outcome;
}

ResultadoZ CloseReceivedZ(const CajaZ& key, ReceivedZ& entry, LinkLog log)
{
    return ZClose(key, entry, log).Run();
}

std::map<CajaZ, ResultadoZ> ConfirmZ(ReceivedData& data,
                                     const std::function<bool(unsigned node)>& closeWithoutSales,
                                     const std::function<void(const CajaZ&)>& working, LinkLog log)
{
    std::map<CajaZ, ResultadoZ> results;
    for (auto& item : data) {
        ReceivedZ& entry = item.second;
        // A register without sales is closed only when the user wants it.
        const bool withoutSales = entry.sales.empty() && !(entry.folder && entry.state.step >= FolderStep::Closing);
        if (withoutSales && entry.stateRead && entry.fileRead && !closeWithoutSales(item.first.caja))
            continue;
        working(item.first);
        results[item.first] = CloseReceivedZ(item.first, entry, log);
    }
    return results;
}

std::map<CajaZ, ResultadoZ> FinishFamilyBookings(ReceivedData& data,
                                                 const std::function<void(const CajaZ&)>& working)
{
    std::map<CajaZ, ResultadoZ> results;
    for (auto& item : data) {
        ReceivedZ& entry = item.second;
        if (!entry.folder || !entry.stateRead || entry.state.step != FolderStep::Consolidating)
            continue;
        working(item.first);
        // A closed folder is booked without its link.
        results[item.first] = CloseReceivedZ(item.first, entry, nullptr);
    }
    return results;
}

void SynchronizeDateTime(NodeMask registers, LinkLog log)
{
    CommLink link(registers, log);
    char date[10], time[10];
    Today().Format(date, sizeof date, 1);
    Now().Format(time, sizeof time, true);
    link.SetDateTime(date, time);
}
