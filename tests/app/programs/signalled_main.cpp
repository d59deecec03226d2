// A program for the tests of the ending signals, which need a fresh process:
// a child forked from the test program would have no GLib worker thread to
// pass a signal on once the test program started one. In its working folder
// it opens the shared iva.f, writes the given number of records that the
// file's header does not count yet (nothing flushed), takes the ending
// signals as qvx does, leaves the file "ready" and waits.
#include <cstdio>
#include <cstdlib>

#include <glib.h>

#include "app/EndingSignals.h"
#include "store/DataFile.h"
#include "store/DatafileRegistry.h"
#include "store/Records.h"

int main(int argc, char** argv)
{
    const int records = argc > 1 ? std::atoi(argv[1]) : 0;
    DataFile<IVA>* rates = GetDataFile<IVA>(false);
    for (int code = 1; code <= records; ++code) {
        IVA rate;
        rate.Codigo = static_cast<uint8_t>(code);
        rate.Valor = 21;
        if (!rates->Write(rate))
            return 1;
    }
    EndOnSignals();
    std::FILE* ready = std::fopen("ready", "w");
    if (ready == nullptr || std::fclose(ready) != 0)
        return 1;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 1;
}
