#include "platform/SystemPrinterDevice.h"

#include "platform/CodePages.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

PaperGeometry GeometryOf(GtkPageSetup* setup)
{
    PaperGeometry g;
    g.width = gtk_page_setup_get_paper_width(setup, GTK_UNIT_POINTS);
    g.height = gtk_page_setup_get_paper_height(setup, GTK_UNIT_POINTS);
    g.left = gtk_page_setup_get_left_margin(setup, GTK_UNIT_POINTS);
    g.top = gtk_page_setup_get_top_margin(setup, GTK_UNIT_POINTS);
    g.right = gtk_page_setup_get_right_margin(setup, GTK_UNIT_POINTS);
    g.bottom = gtk_page_setup_get_bottom_margin(setup, GTK_UNIT_POINTS);
    return g;
}

// GTK needs its display to talk to the print backends.
bool ToolkitReady()
{
    return gdk_display_get_default() != nullptr;
}

// A lookup lives until GTK has finished with it, which may be after the
// caller has stopped waiting.
struct PrinterLookup {
    std::string name;  // empty: the default printer
    GtkPrinter* found = nullptr;
    bool done = false;
    bool abandoned = false;
};

gboolean CheckPrinter(GtkPrinter* printer, gpointer data)
{
    auto* lookup = static_cast<PrinterLookup*>(data);
    if (lookup->abandoned || lookup->found)
        return TRUE;
    bool wanted = lookup->name.empty() ? gtk_printer_is_default(printer)
                                       : lookup->name == gtk_printer_get_name(printer);
    if (!wanted)
        return FALSE;
    lookup->found = GTK_PRINTER(g_object_ref(printer));
    return TRUE;  // stop looking
}

void LookupDone(gpointer data)
{
    auto* lookup = static_cast<PrinterLookup*>(data);
    if (!lookup->abandoned) {
        lookup->done = true;
        return;
    }
    if (lookup->found)
        g_object_unref(lookup->found);
    delete lookup;
}

gboolean KeepWaking(gpointer)
{
    return TRUE;
}

// How long a print server may take to list its printers or to take a job.
// A print server that never answers must not hang a report.
constexpr int PrintServerSeconds = 10;

// Lets GTK work until done() holds or the print server's time is up; false
// when it is up.
bool WaitForPrintServer(const std::function<bool()>& done)
{
    const gint64 deadline = g_get_monotonic_time() + PrintServerSeconds * G_USEC_PER_SEC;
    guint wake = g_timeout_add(50, KeepWaking, nullptr);
    while (!done() && g_get_monotonic_time() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(wake);
    return done();
}

// A new reference to the printer of that name (or the default one), or null.
// GTK's own waiting enumeration can wait for ever, so this one waits itself.
GtkPrinter* FindPrinter(const std::string& name)
{
    if (!ToolkitReady())
        return nullptr;
    auto* lookup = new PrinterLookup{name};
    gtk_enumerate_printers(CheckPrinter, lookup, LookupDone, FALSE);
    WaitForPrintServer([lookup]() { return lookup->done || lookup->found; });
    GtkPrinter* found = lookup->found;
    lookup->found = nullptr;
    if (lookup->done)
        delete lookup;
    else
        lookup->abandoned = true;
    return found;
}

// A job being sent: shared by the device and GTK's callback, which may come
// after the device has stopped waiting, or never.
struct JobSending {
    bool done = false;
    std::string error;
};
using JobSendingRef = std::shared_ptr<JobSending>;

// The printer's settings and page setup, kept as key-file text between
// documents.
class SystemPrinterDevice : public CairoPrintDevice {
public:
    SystemPrinterDevice(const std::string& printer, const std::string& setup)
        : printer_(printer), setup_(setup)
    {
    }

    ~SystemPrinterDevice() override
    {
        if (job_)
            g_object_unref(job_);
    }

protected:
    PaperGeometry LoadPaper() override
    {
        GtkPrintSettings* settings = nullptr;
        GtkPageSetup* setup = nullptr;
        if (!ReadSetup(settings, setup))
            return DefaultPaper();
        PaperGeometry paper = GeometryOf(setup);
        g_object_unref(settings);
        g_object_unref(setup);
        return paper;
    }

    cairo_surface_t* OpenSurface(const std::string& name) override
    {
        GtkPrinter* printer = FindPrinter(printer_);
        if (!printer) {
            Fail(printer_.empty() ? "no hay impresora predeterminada"
                                  : "no se encuentra la impresora " + printer_);
            return nullptr;
        }
        GtkPrintSettings* settings = nullptr;
        GtkPageSetup* setup = nullptr;
        if (!ReadSetup(settings, setup)) {
            g_object_unref(printer);
            return nullptr;
        }
        gtk_print_settings_set_printer(settings, gtk_printer_get_name(printer));
        std::string title = CodePages::Windows1252ToUtf8(name);
        job_ = gtk_print_job_new(title.c_str(), printer, settings, setup);
        g_object_unref(printer);
        g_object_unref(settings);
        g_object_unref(setup);

        GError* error = nullptr;
        cairo_surface_t* surface = gtk_print_job_get_surface(job_, &error);
        if (!surface) {
            Fail(error ? error->message : "la impresora no acepta el documento");
            if (error)
                g_error_free(error);
            g_object_unref(job_);
            job_ = nullptr;
            return nullptr;
        }
        // The job owns its surface; the drawing holds a reference of its own.
        return cairo_surface_reference(surface);
    }

    bool CloseSurface() override
    {
        // GTK keeps the job, and its own reference to the shared state, for
        // as long as it sends; the device waits only the print server's time.
        auto sending = std::make_shared<JobSending>();
        gtk_print_job_send(job_, JobSent, new JobSendingRef(sending), ForgetJob);
        g_object_unref(job_);
        job_ = nullptr;
        if (!WaitForPrintServer([&sending]() { return sending->done; }))
            return Fail("el servidor de impresi\xC3\xB3n no respondi\xC3\xB3 en " +  // impresión, respondió
                        std::to_string(PrintServerSeconds) + " segundos");
        return sending->error.empty() || Fail(sending->error);
    }

private:
    static void JobSent(GtkPrintJob*, gpointer data, GError* error)
    {
        JobSending& sending = **static_cast<JobSendingRef*>(data);
        if (error)
            sending.error = error->message;
        sending.done = true;
    }
    static void ForgetJob(gpointer data) { delete static_cast<JobSendingRef*>(data); }

    // The stored settings and page setup; what is missing takes the defaults.
    bool ReadSetup(GtkPrintSettings*& settings, GtkPageSetup*& setup)
    {
        GKeyFile* file = g_key_file_new();
        GError* error = nullptr;
        if (setup_.empty() ||
            g_key_file_load_from_data(file, setup_.data(), setup_.size(), G_KEY_FILE_NONE,
                                      &error)) {
            settings = g_key_file_has_group(file, "Print Settings")
                           ? gtk_print_settings_new_from_key_file(file, nullptr, &error)
                           : gtk_print_settings_new();
            if (settings)
                setup = g_key_file_has_group(file, "Page Setup")
                            ? gtk_page_setup_new_from_key_file(file, nullptr, &error)
                            : gtk_page_setup_new();
        }
        g_key_file_free(file);
        if (settings && setup)
            return true;
        Fail(error ? error->message : "configuraci\xC3\xB3n de impresora inv\xC3\xA1lida");  // configuración, inválida
        if (error)
            g_error_free(error);
        if (settings)
            g_object_unref(settings);
        settings = nullptr;
        return false;
    }

    std::string printer_;  // empty: the default printer
    std::string setup_;    // key-file text, empty for the defaults
    GtkPrintJob* job_ = nullptr;
};

// The toplevel window the user works in, for the dialog to stand over.
GtkWindow* ActiveWindow()
{
    GtkWindow* active = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
        if (gtk_window_is_active(GTK_WINDOW(w->data)))
            active = GTK_WINDOW(w->data);
    g_list_free(windows);
    return active;
}

// A local file name when the settings print to a PDF file, else empty.
std::string PdfFileOf(GtkPrinter* printer, GtkPrintSettings* settings)
{
    if (!gtk_printer_is_virtual(printer))
        return std::string();
    const char* format = gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT);
    const char* uri = gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_URI);
    if (!uri || (format && std::strcmp(format, "pdf") != 0))
        return std::string();
    char* name = g_filename_from_uri(uri, nullptr, nullptr);
    std::string path = name ? name : "";
    g_free(name);
    return path;
}

}  // namespace

PaperGeometry DefaultPaper()
{
    GtkPaperSize* size = gtk_paper_size_new(nullptr);
    PaperGeometry g;
    g.width = gtk_paper_size_get_width(size, GTK_UNIT_POINTS);
    g.height = gtk_paper_size_get_height(size, GTK_UNIT_POINTS);
    g.left = gtk_paper_size_get_default_left_margin(size, GTK_UNIT_POINTS);
    g.top = gtk_paper_size_get_default_top_margin(size, GTK_UNIT_POINTS);
    g.right = gtk_paper_size_get_default_right_margin(size, GTK_UNIT_POINTS);
    g.bottom = gtk_paper_size_get_default_bottom_margin(size, GTK_UNIT_POINTS);
    gtk_paper_size_free(size);
    return g;
}

bool PrintersCanBeListed()
{
    return ToolkitReady();
}

std::unique_ptr<PrintDevice> MakeDefaultPrinterDevice()
{
    GtkPrinter* printer = FindPrinter(std::string());
    if (!printer)
        return nullptr;
    // Kept by name: the device holds no GTK object between documents.
    std::string name = gtk_printer_get_name(printer);
    g_object_unref(printer);
    return std::make_unique<SystemPrinterDevice>(name, std::string());
}

std::unique_ptr<PrintDevice> MakePrinterDevice(const std::string& printer,
                                               const std::string& setup)
{
    return std::make_unique<SystemPrinterDevice>(printer, setup);
}

std::unique_ptr<PrintDevice> AskForPrinterDevice(const char* title)
{
    if (!ToolkitReady())
        return nullptr;
    GtkWidget* dialog = gtk_print_unix_dialog_new(title, ActiveWindow());
    GtkPrintUnixDialog* print = GTK_PRINT_UNIX_DIALOG(dialog);
    gtk_print_unix_dialog_set_embed_page_setup(print, TRUE);

    std::unique_ptr<PrintDevice> device;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
        GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(print);
        GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(print);
        GtkPageSetup* setup = gtk_print_unix_dialog_get_page_setup(print);
        if (printer && settings && setup) {
            std::string pdf = PdfFileOf(printer, settings);
            if (!pdf.empty()) {
                device = MakePdfPrintDevice(pdf, GeometryOf(setup));
            } else {
                GKeyFile* file = g_key_file_new();
                gtk_print_settings_to_key_file(settings, file, nullptr);
                gtk_page_setup_to_key_file(setup, file, nullptr);
                gsize length = 0;
                gchar* data = g_key_file_to_data(file, &length, nullptr);
                device = MakePrinterDevice(gtk_printer_get_name(printer),
                                           std::string(data, length));
                g_free(data);
                g_key_file_free(file);
            }
        }
        if (settings)
            g_object_unref(settings);
    }
    gtk_widget_destroy(dialog);
    return device;
}
