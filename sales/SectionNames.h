// The texts shown for the numbers that sales accumulators carry: the eight
// accumulator sections, the items of a section (payment media, departments,
// surcharges and discounts), cashiers and articles. Records are looked up in
// the shared record files, which open on first use and stay open; a record
// that is missing or unreadable gives the fallback text and shows nothing.
// Every text returned is UTF-8.
#ifndef QVX_SALES_SECTIONNAMES_H
#define QVX_SALES_SECTIONNAMES_H

#include <glibmm/ustring.h>

// The accumulator sections a family number stands for.
constexpr int SectionCount = 8;

// "Departamentos" for 2; "" outside 0..7.
Glib::ustring SectionName(int section);
// The description of the section's item: pagos.f for sections 1, 6 and 7,
// dtos.f for 2, recdesc.f for 5; "" for the other sections and for an item
// that is not found.
Glib::ustring SectionItemName(unsigned section, int item);
// The cashier's name, or "Cajero <number> (?)".
Glib::ustring CashierName(int cashier);
// The description of the article whose code is the decimal text, or
// "Artículo no encontrado".
Glib::ustring ArticleDescription(const Glib::ustring& code);

#endif
