// The box a window shows after the flush of record files failed, as
// platform::FailFlushesOf makes it fail, in UTF-8 as the tests read boxes.
#pragma once

#include <string>
#include <vector>

// The files in the order the window flushed them; the change named as the
// window names it ("IVA 1", "las teclas").
inline std::string UnflushedBox(const std::vector<std::string>& files, const std::string& what,
                                bool norJournalled = false)
{
    std::string named, causes;
    for (const std::string& file : files) {
        named += (named.empty() ? "" : " ni ") + file;
        causes += (causes.empty() ? "" : "; ") + ("Error flushing \"" + file + "\": Error de escritura");
    }
    return "error: No se pudo guardar " + named + " en el disco: el cambio de " + what + " puede no estar en " +
           (files.size() > 1 ? "ellos" : "\xC3\xA9l") + (norJournalled ? " ni anotado para las cajas" : "") + ". (" +
           causes + ")";
}
