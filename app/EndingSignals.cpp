/*
 * Routes SIGHUP, SIGINT and SIGTERM through GLib's main context unless they are already ignored;
 * each handler stores the shared record counts, restores the default action and raises the signal
 * again so the program ends by it.
 */
#include "app/EndingSignals.h"

#include <csignal>

#include <glib-unix.h>
#include <signal.h>

#include "store/DatafileRegistry.h"

namespace
{

gboolean EndOnSignal(gpointer number)
{
    StoreSharedCounts();
    const int signal = GPOINTER_TO_INT(number);
    // The default action is restored first, so the raised signal ends the process with its usual
    // status instead of reaching this handler again.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return G_SOURCE_REMOVE;
}

bool IgnoredSignal(int number)
{
    struct sigaction current {};
    // Only a plain handler equal to SIG_IGN counts as ignored; one installed with SA_SIGINFO never
    // does.
    return sigaction(number, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
           current.sa_handler == SIG_IGN;
}

}  // namespace

void EndOnSignals()
{
    for (int number : {SIGHUP, SIGINT, SIGTERM}) {
        if (!IgnoredSignal(number))
            g_unix_signal_add(number, EndOnSignal, GINT_TO_POINTER(number));
    }
}
