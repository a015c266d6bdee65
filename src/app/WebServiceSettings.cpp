/*
 * Stores web service settings under one subsection per caption and turns them into request
 * records. Save writes a service and moves the active mark to it, Read and Connection fetch it
 * back, and ConvertOldLayout feeds the older values, kept directly in the parent sections, through
 * Save. Read fills gaps with the defaults of the settings struct, whereas Connection falls back to
 * the caption-less values first. No settings are cached here, so each call goes to the store.
 */
#include "app/WebServiceSettings.h"

#include "settings/ProgramIniFile.h"

// These strings are keys in saved settings; changing one would leave existing values unread.
const QString TWebServiceList::SourceSection = QStringLiteral("TabSheetWebServiceSource");
const QString TWebServiceList::ProxySection = QStringLiteral("TabSheetWebServiceProxy");
const QString TWebServiceList::PanelSection = QStringLiteral("PanelServices");
const QString TWebServiceList::OldServiceCaption = QStringLiteral("My Web Service");

namespace {

QString Sub(const QString& section, const QString& caption) { return section + QLatin1Char('\\') + caption; }

// The value names that Delete and ConvertOldLayout remove. A value newly written by Save must be
// added here too, or it would survive a deletion.
const char* const SourceValues[] = {"WebSource", "TargetPort", "Timeout", "ServiceCaption", "Active"};
const char* const ProxyValues[] = {"UseProxy", "ProxyServer", "ProxyPort", "UserName", "Password"};

} // namespace

bool TWebServiceList::IsValidCaption(const QString& caption) {
    // The backslash joins section and caption, so a caption holding one would address a deeper
    // section. Blanks around a valid caption are kept.
    return !caption.trimmed().isEmpty() && !caption.contains(QLatin1Char('\\')) &&
           !caption.contains(QLatin1Char('/'));
}

QStringList TWebServiceList::Names() {
    QStringList names;
    m_store.SubkeyNames(SourceSection, names);
    return names;
}

// Save clears the other marks, but should several be set, the first in store order wins.
QString TWebServiceList::ActiveService() {
    for (const QString& name : Names())
        if (m_store.ReadBool(Sub(SourceSection, name), QStringLiteral("Active"), false)) return name;
    return {};
}

// An invalid caption returns plain defaults with an empty ServiceCaption; a valid but unknown one
// returns defaults carrying the caption.
TWebServiceSettings TWebServiceList::Read(const QString& caption) {
    TWebServiceSettings s;
    if (!IsValidCaption(caption)) return s;
    const QString source = Sub(SourceSection, caption);
    const QString proxy = Sub(ProxySection, caption);
    s.ServiceCaption = m_store.ReadString(source, QStringLiteral("ServiceCaption"), caption);
    // The member's initial value doubles as the fallback, so the defaults are kept in one place,
    // the struct.
    s.WebSource = m_store.ReadString(source, QStringLiteral("WebSource"), s.WebSource);
    s.TargetPort = m_store.ReadString(source, QStringLiteral("TargetPort"), s.TargetPort);
    s.Timeout = m_store.ReadFloat(source, QStringLiteral("Timeout"), s.Timeout);
    s.Active = m_store.ReadBool(source, QStringLiteral("Active"), false);
    s.UseProxy = m_store.ReadBool(proxy, QStringLiteral("UseProxy"), false);
    s.ProxyServer = m_store.ReadString(proxy, QStringLiteral("ProxyServer"), QString());
    s.ProxyPort = m_store.ReadString(proxy, QStringLiteral("ProxyPort"), QString());
    s.UserName = m_store.ReadString(proxy, QStringLiteral("UserName"), QString());
    s.Password = m_store.ReadProtectedString(proxy, QStringLiteral("Password"), QString());
    s.ListPosition = m_store.ReadInteger(Sub(PanelSection, caption), QStringLiteral("DBComboBoxEhServices"), 0);
    return s;
}

// The Active and ListPosition members of the argument are ignored: the saved service always
// becomes active, and its position is worked out here. Saving under a new caption leaves the entry
// of the old caption in place.
bool TWebServiceList::Save(const TWebServiceSettings& s) {
    const QString caption = s.ServiceCaption;
    if (!IsValidCaption(caption)) return false;
    // Lives until the method returns, so it spans all the writes below.
    TSettingsBatch batch(m_store);
    // Taken before anything is written, so a new service is not yet in the list when its position
    // is computed.
    QStringList names = Names();
    // Must come before the service's own mark is written, since an existing service is in this
    // list too and would lose it.
    for (const QString& name : names) m_store.WriteBool(Sub(SourceSection, name), QStringLiteral("Active"), false);
    const QString source = Sub(SourceSection, caption);
    const QString proxy = Sub(ProxySection, caption);
    m_store.WriteString(source, QStringLiteral("WebSource"), s.WebSource);
    m_store.WriteString(source, QStringLiteral("TargetPort"), s.TargetPort);
    m_store.WriteFloat(source, QStringLiteral("Timeout"), s.Timeout);
    m_store.WriteString(source, QStringLiteral("ServiceCaption"), caption);
    m_store.WriteBool(source, QStringLiteral("Active"), true);
    m_store.WriteBool(proxy, QStringLiteral("UseProxy"), s.UseProxy);
    m_store.WriteString(proxy, QStringLiteral("ProxyServer"), s.ProxyServer);
    m_store.WriteString(proxy, QStringLiteral("ProxyPort"), s.ProxyPort);
    m_store.WriteString(proxy, QStringLiteral("UserName"), s.UserName);
    m_store.WriteProtectedString(proxy, QStringLiteral("Password"), s.Password);
    // With stored services A and B, saving B gives position 1 and saving a new C gives 2, the
    // place after the last.
    int position = int(names.indexOf(caption));
    if (position < 0) position = int(names.size());
    m_store.WriteInteger(Sub(PanelSection, caption), QStringLiteral("DBComboBoxEhServices"), position);
    return true;
}

// True means the caption was valid, not that such a service existed. No other service becomes
// active when the active one is deleted.
bool TWebServiceList::Delete(const QString& caption) {
    if (!IsValidCaption(caption)) return false;
    TSettingsBatch batch(m_store);
    for (const char* name : SourceValues) m_store.DeleteValue(Sub(SourceSection, caption), QString::fromLatin1(name));
    for (const char* name : ProxyValues) m_store.DeleteValue(Sub(ProxySection, caption), QString::fromLatin1(name));
    m_store.DeleteValue(Sub(PanelSection, caption), QStringLiteral("DBComboBoxEhServices"));
    return true;
}

bool TWebServiceList::ConvertOldLayout() {
    // Tests for the presence of the value, not its content, so an empty address still counts as
    // the old layout.
    if (m_store.ValueType(SourceSection, QStringLiteral("WebSource")) == TRegValueType::rvNone) return false;
    TWebServiceSettings s;
    s.ServiceCaption = OldServiceCaption;
    s.WebSource = m_store.ReadString(SourceSection, QStringLiteral("WebSource"), s.WebSource);
    s.TargetPort = m_store.ReadString(SourceSection, QStringLiteral("TargetPort"), s.TargetPort);
    s.Timeout = m_store.ReadFloat(SourceSection, QStringLiteral("Timeout"), s.Timeout);
    // The older name of the proxy switch takes precedence; "UseProxy" is read as its fallback.
    s.UseProxy = m_store.ReadBool(ProxySection, QStringLiteral("DBCheckBoxEhProxy"),
                                  m_store.ReadBool(ProxySection, QStringLiteral("UseProxy"), false));
    s.ProxyServer = m_store.ReadString(ProxySection, QStringLiteral("ProxyServer"), QString());
    s.ProxyPort = m_store.ReadString(ProxySection, QStringLiteral("ProxyPort"), QString());
    s.UserName = m_store.ReadString(ProxySection, QStringLiteral("UserName"), QString());
    s.Password = m_store.ReadProtectedString(ProxySection, QStringLiteral("Password"), QString());
    // Opened before Save, which opens its own batch inside this one, so both the writes and the
    // removals fall within it.
    TSettingsBatch batch(m_store);
    // The old values are deleted only after Save has succeeded; a refusal leaves them for another
    // attempt.
    if (!Save(s)) return false;
    // The old values are moved, not copied, so the conversion runs once.
    for (const char* name : SourceValues) m_store.DeleteValue(SourceSection, QString::fromLatin1(name));
    return true;
}

// Fills in port, time-out and proxy only; address, body and the rest keep their defaults for the
// caller to set.
TWebRequestRecord TWebServiceList::Connection(const QString& caption) {
    TWebRequestRecord r;
    const QString source = Sub(SourceSection, caption);
    const QString proxy = Sub(ProxySection, caption);
    r.TargetPort = m_store.ReadString(source, QStringLiteral("TargetPort"),
                                      m_store.ReadString(SourceSection, QStringLiteral("TargetPort"), r.TargetPort));
    // The service's own value comes first, then the caption-less one, then 90 seconds: 30 and 60
    // stored give 30000 ms.
    r.TimeoutMs = WebTimeoutMs(
        m_store.ReadFloat(source, QStringLiteral("Timeout"), m_store.ReadFloat(SourceSection, QStringLiteral("Timeout"), 90)));
    // The proxy settings are taken as a block from one section. A service that has stored
    // "UseProxy", even as false, does not inherit the shared proxy, and server and login are never
    // mixed from two places.
    const bool ownProxy = m_store.ValueType(proxy, QStringLiteral("UseProxy")) != TRegValueType::rvNone;
    const QString from = ownProxy ? proxy : ProxySection;
    const bool useProxy = ownProxy ? m_store.ReadBool(proxy, QStringLiteral("UseProxy"), false)
                                   : m_store.ReadBool(ProxySection, QStringLiteral("DBCheckBoxEhProxy"), false);
    // Without a proxy the host stays empty, which MakeNetworkProxy takes as a direct connection.
    if (useProxy) {
        r.ProxyHost = m_store.ReadString(from, QStringLiteral("ProxyServer"), QString());
        r.ProxyPort = m_store.ReadString(from, QStringLiteral("ProxyPort"), QString());
        r.ProxyUser = m_store.ReadString(from, QStringLiteral("UserName"), QString());
        r.ProxyPassword = m_store.ReadProtectedString(from, QStringLiteral("Password"), QString());
    }
    return r;
}
