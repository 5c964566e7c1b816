// Qt in Spanish: the translations of Qt's own texts (standard buttons, the
// file, print and message dialogs) and Spanish (Colombia) as the locale of
// the windows.
#pragma once

#include <QCoreApplication>
#include <QTranslator>

namespace srfsn::desktop {

// Loads Qt's Spanish texts into `qt_texts` from the translations that Qt
// installs (Debian: qt6-translations-l10n); false when they are missing,
// and Qt then keeps its English texts.
bool LoadQtSpanish(QTranslator& qt_texts);

// Sets the locale and installs the translator when it loaded.  The
// translator must outlive the windows: keep it beside the application.
void SpeakSpanish(QCoreApplication& application, QTranslator& qt_texts);

}  // namespace srfsn::desktop
