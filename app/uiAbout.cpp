#include "app/uiAbout.h"

#include <gdkmm/pixbuf.h>

#include "base/TextConversion.h"
#include "store/StartupSettings.h"

uiAbout::uiAbout()
    : Version("1.00"),
      box(false, 5),
      row(false, 10),
      accept("_Aceptar", true)
{
    // Product text: held in code page 850 like every text of the program.
    std::string text = "QVX (Vuduzav Corvana Tenzo), programa de aplicaci\xA2" "n\n"  // aplicación
                       "para administrar puntos de venta Corvana\n"
                       "Versi\xA2" "n: " +  // Versión
                       Version;
    product.set_text(OemToUtf8(text));

    set_title("Acerca de...");
    set_border_width(5);
    set_resizable(false);
    SetWidgetFont(product, 12, true, false);

    // The icon; without a readable qvx.ico the place stays empty rather than
    // showing a broken-image sign.
    try {
        image.set(Gdk::Pixbuf::create_from_file(ApplicationFolder + "/qvx.ico"));
    } catch (const Glib::Error&) {
    }

    // Icon and text above, the button below.
    add(box);
    box.pack_start(row, Gtk::PACK_SHRINK, 0);
    box.pack_start(buttons, Gtk::PACK_SHRINK, 0);
    row.pack_start(image, Gtk::PACK_SHRINK, 0);
    row.pack_start(product, Gtk::PACK_SHRINK, 0);
    buttons.set_layout(Gtk::BUTTONBOX_END);
    buttons.set_spacing(5);
    buttons.pack_start(accept);

    accept.signal_clicked().connect(sigc::mem_fun(*this, &uiAbout::OnAccept));
}

uiAbout::~uiAbout() = default;

void uiAbout::OnAccept()
{
    Close();
}
