#pragma once
// Web pages and mail addresses handed to the desktop, which opens them in the
// user's browser or mail program. The desktop's own hand-over reports success
// whether or not anything opened, so the desktop's opener (xdg-open) is run
// here and its outcome looked at.
#include <QString>
#include <QUrl>

#include <functional>

// Runs when the desktop could not open an address: the desktop's own words on
// why (empty when it said nothing).
using TLinkFailed = std::function<void(const QString& why)>;

// Starts the desktop's opener for url. failed runs at once when no opener can
// be started, or once the opener has ended without opening the address; an
// opener still running (a browser it started in the foreground) has opened it.
// Nothing waits: the window stays usable meanwhile.
void OpenOnDesktop(const QUrl& url, TLinkFailed failed);

// The failure handler most callers want: reports that the page or address
// could not be opened, with the desktop's words.
TLinkFailed ReportLinkFailure(const QUrl& url);

// The text of that report.
QString LinkFailureText(const QUrl& url, const QString& why);

// The program run to open addresses (tests point it elsewhere); empty: the
// desktop's "xdg-open" found on the search path.
QString& DesktopOpenerProgram();
