// Stored ticket lines of any content, as prefs.f may hold them after a
// register or another writer: a line read and built again with what was read
// gives a line that reads back the same and builds to itself; a centred line
// always reads as centred; a built line never passes its width.
#include "FuzzSupport.h"

#include "store/PreferenceVariables.h"

#include <string>

void MakeSeeds(SeedWriter& seeds)
{
    seeds.Add(BuildHeaderLine("Kiosco La Esquina", false, true));
    seeds.Add(BuildHeaderLine("Gracias por su compra", true, true));
    seeds.Add(BuildHeaderLine("  CUIT 20-12345678-9", false, false));
    seeds.Add(std::string(46, 'x'));
    seeds.Add("\xF4");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A stored value is a C string of at most 80 characters.
    std::string line(reinterpret_cast<const char*>(data), size);
    line = line.substr(0, line.find('\0')).substr(0, 80);

    bool doubleWidth = false, centred = false;
    const std::string text = ParseHeaderLine(line, doubleWidth, centred);
    const std::string built = BuildHeaderLine(text, doubleWidth, centred);

    // A text that itself begins with the mark cannot be told from a double
    // width line once nothing stands before it: the format has no escape.
    if (!text.empty() && static_cast<unsigned char>(text[0]) == DoubleWidthMark)
        return 0;

    bool againDouble = false, againCentred = false;
    const std::string again = ParseHeaderLine(built, againDouble, againCentred);
    FUZZ_CHECK(againDouble == doubleWidth, "double width kept");
    if (centred)
        FUZZ_CHECK(againCentred, "a centred line reads back centred");
    FUZZ_CHECK(BuildHeaderLine(again, againDouble, againCentred) == built, "building is stable");

    const size_t width = doubleWidth ? DoubleWidthLineWidth : TicketLineWidth;
    const size_t mark = doubleWidth ? 1 : 0;
    if (text.size() <= width)
        FUZZ_CHECK(built.size() - mark <= width, "a line of %zu within %zu", built.size(), width);
    return 0;
}
