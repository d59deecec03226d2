// Reads printed PDF files back with poppler's command-line tools (pdfinfo,
// pdftotext, pdftoppm), run directly, never through a shell; and the paper
// the tests print on.
#pragma once

#include "platform/CairoPrintDevice.h"
#include "support/RunCommand.h"

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace pdf
{

// A4 with a quarter inch that the printer cannot reach on every side.
inline PaperGeometry A4()
{
    PaperGeometry paper;
    paper.width = 595;
    paper.height = 842;
    paper.left = paper.top = paper.right = paper.bottom = 18;
    return paper;
}


// A field of pdfinfo's report ("Pages", "Title", "Page size").
inline std::string Info(const std::string& path, const std::string& field)
{
    std::string report = RunCommand({"pdfinfo", path});
    std::smatch m;
    std::regex line("(^|\n)" + field + ":\\s*([^\n]*)");
    return std::regex_search(report, m, line) ? m[2].str() : std::string();
}

inline int Pages(const std::string& path)
{
    std::string pages = Info(path, "Pages");
    return pages.empty() ? -1 : std::atoi(pages.c_str());
}

// The text of one page (1-based), laid out as printed.
inline std::string PageText(const std::string& path, int page)
{
    std::string p = std::to_string(page);
    return RunCommand({"pdftotext", "-layout", "-f", p, "-l", p, path, "-"});
}

// The text lines of a page, blank lines dropped, each without trailing blanks.
inline std::vector<std::string> PageLines(const std::string& path, int page)
{
    std::vector<std::string> lines;
    std::string text = PageText(path, page);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        size_t last = line.find_last_not_of(" \f\r");
        if (last != std::string::npos)
            lines.push_back(line.substr(0, last + 1));
        start = end + 1;
    }
    return lines;
}

// A word on a page with its box in points from the paper's top-left corner.
struct Word {
    std::string text;
    double xMin, yMin, xMax, yMax;
};

inline std::vector<Word> PageWords(const std::string& path, int page)
{
    std::string p = std::to_string(page);
    std::string html = RunCommand({"pdftotext", "-bbox", "-f", p, "-l", p, path, "-"});
    std::vector<Word> words;
    std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                    "yMax=\"([0-9.]+)\">([^<]*)</word>");
    for (std::sregex_iterator i(html.begin(), html.end(), word), end; i != end; ++i) {
        const std::smatch& m = *i;
        words.push_back({m[5].str(), std::atof(m[1].str().c_str()), std::atof(m[2].str().c_str()),
                         std::atof(m[3].str().c_str()), std::atof(m[4].str().c_str())});
    }
    return words;
}

// A page rendered in grey levels (0 black, 255 white), one byte per pixel.
struct GreyPage {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    unsigned char At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline GreyPage Render(const std::string& path, int page, int dpi)
{
    std::string p = std::to_string(page);
    std::string pgm = RunCommand({"pdftoppm", "-gray", "-r", std::to_string(dpi), "-f", p, "-l", p,
                           "-singlefile", path});
    GreyPage g;
    // Binary PGM: "P5\n<width> <height>\n<max>\n" then the pixels.
    int maxValue = 0, offset = 0;
    if (std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &g.width, &g.height, &maxValue, &offset) != 3)
        return GreyPage();
    offset += 1;  // the single blank after the maximum
    if (pgm.size() < static_cast<size_t>(offset) + static_cast<size_t>(g.width) * g.height)
        return GreyPage();
    g.pixels.assign(pgm.begin() + offset, pgm.end());
    return g;
}

}  // namespace pdf
