// A booking an interruption left under way (a received folder left
// Consolidando) stands in part in cfams.f, cplu.f and stock.f, and the next
// confirmation completes it from what its folder holds: emptying those files
// under it would be undone in part by that completion. The commands that
// empty them complete such bookings first, and empty nothing while one
// cannot be completed. A folder whose booking has not begun (Cerrada, or
// earlier) holds nothing of the files: it is booked later, into the files as
// they then stand.
#ifndef QVX_SALES_INTERRUPTEDBOOKINGS_H
#define QVX_SALES_INTERRUPTEDBOOKINGS_H

#include <string>

// Completes every booking left under way, of the Z close and of the article
// consolidation, without a word to the registers. "" when none is left under
// way; else a line "Caja ...: why\n" (code page 850) for each that cannot be
// completed, as the consolidations' summaries say it.
std::string FinishInterruptedBookings();

// "_Volver Consolidados a Cero": cfams.f and cplu.f emptied once every
// booking left under way is completed. What FinishInterruptedBookings
// returns: nothing is emptied unless it is "".
std::string ZeroConsolidated();
// "_Volver Stock a Cero": every article's stock set to 0 the same way;
// zeroed is false when a read or a write failed, which ends it there
// (LastErrorRecord says why).
std::string ZeroStock(bool& zeroed);

#endif
