// The article editor on a plu.f at its limit of 15,000 articles, on a real
// display (scripts/with-display): the time from constructing the editor until
// its window shows the list and nothing is left to draw, and the time of a
// search keystroke (Return in the search entry) that filters the 15,000 down
// to a few and back to all of them. Back to all: with nothing written since
// the whole list was shown (it is shown again as kept), after a change of one
// article while the few were shown (the kept rows are brought up to date from
// plu.f), and after a cell of the whole list was changed on screen (the whole
// list is read and filled anew). Then a price typed in a cell of the whole
// list, as the user ends its edit: the article written and journalled (and
// the flushes that puts on the disk), until the cell shows it. The baseline
// is reading plu.f alone: every
// record in key order through the record file, opened afresh, and the same
// with the file already open (what each search reads). Prints the fastest
// run and the median (the machine's load varies) and their ratios to the
// baseline's.
//
//   scripts/with-display build/bench/bench_articleeditor [runs]   (default 7)
#include "editors/uiPLU.h"
#include "platform/PosixFile.h"
#include "store/DataFile.h"
#include "store/DatafileRegistry.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/main.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr unsigned Articles = 15000;

double Milliseconds(const std::function<void()>& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "%s failed: %s (%s)\n", what, LastErrorRecord().context, LastErrorRecord().text);
        std::exit(1);
    }
}

// Writes the records into a new record file in one go, slot after slot.
template <class T>
void WriteRecordFile(const char* path, const std::vector<T>& records)
{
    const FieldDescriptor* fields;
    unsigned count;
    FieldSchema<T>(fields, count);
    DatafileHeader header = MakeDatafileHeader(fields, count);
    header.recordCount = static_cast<uint32_t>(records.size());
    const uint32_t size = RecordOffset(static_cast<uint32_t>(records.size()), sizeof(T));
    std::vector<unsigned char> bytes(std::max<uint32_t>(size, DatafileBlockSize), 0);
    std::memcpy(bytes.data(), &header, sizeof header);
    for (uint32_t slot = 0; slot < records.size(); ++slot)
        std::memcpy(&bytes[RecordOffset(slot, sizeof(T))], &records[slot], sizeof(T));
    FILE* out = std::fopen(path, "wb");
    Check(out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size(), path);
    std::fclose(out);
}

// A shop's articles: bar codes of 13 digits in random slots, descriptions of
// a few words, 20 IVA classes and 100 departments; one in 500 is a wine.
void WriteShop()
{
    std::mt19937_64 random(16);
    const char* const words[] = {"Leche", "Yerba", "Az\xA3" "car", "Harina", "Aceite", "Arroz", "Fideos",
                                 "Galletas", "Caf\x82", "Jab\xA2n", "Agua", "Gaseosa", "Queso", "Pan"};
    std::vector<PLU> articles;
    for (unsigned n = 0; n < Articles; ++n) {
        PLU article(static_cast<double>(1000000000000ull + n * 7919ull));
        std::snprintf(article.Descripcion, sizeof article.Descripcion, "%s %s %u",
                      n % 500 == 0 ? "Vino" : words[random() % std::size(words)],
                      words[random() % std::size(words)], n % 1000);
        article.Departamento = static_cast<uint16_t>(1 + random() % 100);
        article.Precio = static_cast<double>(random() % 100000) / 100.0;
        article.IVA = static_cast<uint8_t>(random() % 20);
        article.IVA_FacturaA = article.IVA;
        articles.push_back(article);
    }
    std::shuffle(articles.begin(), articles.end(), random);
    WriteRecordFile("plu.f", articles);
    std::vector<IVA> rates;
    for (unsigned code = 0; code < 20; ++code)
        rates.push_back(IVA{static_cast<uint8_t>(code), 1.5 * code});
    WriteRecordFile("iva.f", rates);
    std::vector<Departamento> departments;
    for (unsigned number = 1; number <= 100; ++number) {
        Departamento department{};
        department.Numero = static_cast<uint16_t>(number);
        std::snprintf(department.Descripcion, sizeof department.Descripcion, "Departamento %u", number);
        departments.push_back(department);
    }
    WriteRecordFile("dtos.f", departments);
}

// Reads every article in key order, as each search does.
void ReadAll(DataFile<PLU>& file)
{
    file.Seek(0);
    PLU record;
    for (uint32_t n = file.GetCount(); n > 0; --n)
        Check(file.ReadRecord(record), "ReadRecord");
}

// Lets GTK do everything pending: layout, drawing, idle work.
void Settle()
{
    while (Gtk::Main::events_pending())
        Gtk::Main::iteration(false);
}

void ReleaseReturn(Gtk::Window& window)
{
    GdkEvent* event = gdk_event_new(GDK_KEY_RELEASE);
    event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
    event->key.send_event = TRUE;
    event->key.keyval = GDK_Return;
    gtk_main_do_event(event);
    gdk_event_free(event);
}

}  // namespace

int main(int argc, char** argv)
{
    Gtk::Main kit(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    char folder[] = "/tmp/qvx-bench-articleeditor-XXXXXX";
    Check(mkdtemp(folder) != nullptr && chdir(folder) == 0, "folder");
    WriteShop();

    std::vector<double> openRead, read, show, showAgain, narrow, widen, widenChanged, widenTouched, priceEdit;
    unsigned long editFlushes = 0, edits = 0;
    for (int run = 0; run < runs; ++run) {
        // Baseline: the file alone.
        openRead.push_back(Milliseconds([] {
            DataFile<PLU> file;
            Check(file.Open("plu.f"), "Open");
            ReadAll(file);
        }));
        {
            DataFile<PLU> file;
            Check(file.Open("plu.f"), "Open");
            read.push_back(Milliseconds([&] { ReadAll(file); }));
        }

        // The editor, first with its files opened anew (as at the first use
        // in a configuration), then with them open already.
        CloseAllDatafiles();
        for (std::vector<double>* times : {&show, &showAgain}) {
            uiPLU* editor = nullptr;
            bool drawn = false;
            times->push_back(Milliseconds([&] {
                editor = new uiPLU;
                editor->View().signal_expose_event().connect_notify([&](GdkEventExpose*) { drawn = true; },
                                                                  true);
                editor->Run(false);
                while (!drawn)
                    Gtk::Main::iteration(true);
                Settle();
            }));
            Check(editor->Store()->children().size() == Articles, "the list");

            // A keystroke that leaves the wines, one that brings all back.
            editor->SearchEntry().set_text("vino");
            editor->SearchEntry().grab_focus();
            Settle();
            if (times == &show) {
                narrow.push_back(Milliseconds([&] {
                    ReleaseReturn(*editor);
                    Settle();
                }));
                Check(editor->Store()->children().size() == Articles / 500, "the wines");
                editor->SearchEntry().set_text("");
                widen.push_back(Milliseconds([&] {
                    ReleaseReturn(*editor);
                    Settle();
                }));
                Check(editor->Store()->children().size() == Articles, "every article");

                // The same after a change: the first wine's price.
                editor->SearchEntry().set_text("vino");
                ReleaseReturn(*editor);
                Settle();
                DataFile<PLU>* file = GetDataFile<PLU>(true);
                PLU wine(Glib::ustring((*editor->Store()->children().begin())[editor->Columns().code]).c_str());
                Check(file->Find(wine) && file->ReadRecord(wine), "the first wine");
                wine.Precio += 1.0;
                Check(file->Write(wine), "Write");
                editor->SearchEntry().set_text("");
                widenChanged.push_back(Milliseconds([&] {
                    ReleaseReturn(*editor);
                    Settle();
                }));
                Check(editor->Store()->children().size() == Articles, "every article");

                // The same after a cell of the whole list changed on screen.
                (*editor->Store()->children().begin())[editor->Columns().disabled] = true;
                editor->SearchEntry().set_text("vino");
                ReleaseReturn(*editor);
                Settle();
                editor->SearchEntry().set_text("");
                widenTouched.push_back(Milliseconds([&] {
                    ReleaseReturn(*editor);
                    Settle();
                }));
                Check(editor->Store()->children().size() == Articles, "every article");

                // Prices typed in the first row's cell, each ended as the
                // user ends it; the fastest of a few.
                Gtk::CellRendererText* price =
                    dynamic_cast<Gtk::CellRendererText*>(editor->View().get_column(3)->get_first_cell_renderer());
                Check(price != nullptr, "the price column");
                std::vector<double> typing;
                for (int edit = 0; edit < 10; ++edit) {
                    const std::string typed = std::to_string(100 + 10 * run + edit) + ".50";
                    const unsigned long flushed = platform::FlushesCounted();
                    typing.push_back(Milliseconds([&] {
                        g_signal_emit_by_name(price->gobj(), "edited", "0", typed.c_str());
                        Settle();
                    }));
                    editFlushes += platform::FlushesCounted() - flushed;
                    ++edits;
                }
                PLU edited(Glib::ustring((*editor->Store()->children().begin())[editor->Columns().code]).c_str());
                Check(file->Find(edited) && file->ReadRecord(edited) && +edited.Precio == 100 + 10 * run + 9.5,
                      "the price typed");
                priceEdit.push_back(*std::min_element(typing.begin(), typing.end()));
            }
            editor->Close();
            delete editor;
            Settle();
        }
    }

    std::printf("plu.f with %u articles, %d runs: fastest and median in ms, each with its ratio to reading\n"
                "plu.f already open\n",
                Articles, runs);
    const double fastestBase = *std::min_element(read.begin(), read.end());
    const double medianBase = Median(read);
    auto line = [&](const char* what, const std::vector<double>& times) {
        const double fastest = *std::min_element(times.begin(), times.end());
        std::printf("  %-36s %8.2f %6.2f %8.2f %6.2f\n", what, fastest, fastest / fastestBase, Median(times),
                    Median(times) / medianBase);
    };
    line("reading plu.f, opened afresh", openRead);
    line("reading plu.f, already open", read);
    line("editor shown, files opened afresh", show);
    line("editor shown, files already open", showAgain);
    line("keystroke filtering to 30 articles", narrow);
    line("keystroke back to all 15000", widen);
    line("the same after a change", widenChanged);
    line("the same after an edit on screen", widenTouched);
    line("a price typed in a cell", priceEdit);
    std::printf("  flushes per price typed: %.2f\n", static_cast<double>(editFlushes) / static_cast<double>(edits));
    return 0;
}
