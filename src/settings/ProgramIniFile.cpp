/*
 * Keeps settings as typed values in a text file through a custom QSettings format, addressed by
 * backslash-separated keys like those of a registry. A read turns section and name into an encoded
 * key, finds it in a lower-case index and checks the stored type. A write puts the value into
 * QSettings and commits it, or leaves that to EndUpdate inside a batch. The index is rebuilt when
 * the file's time or size has changed, so edits from outside are picked up. Protected strings go
 * to the keyring, and the file gets a marker in their place.
 */
#include "settings/ProgramIniFile.h"

#include "settings/ProgramPaths.h"
#include "model/ErrorReporter.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <utility>
#include <cmath>
#include <cstring>
#include <qt6keychain/keychain.h>

namespace {

// The in-memory form of a protected value: only this marker is in the file.
struct TProtectedMarker {
    // The marker carries no data, so any two are equal.
    bool operator==(const TProtectedMarker&) const { return true; }
};

} // namespace

// Lets a QVariant hold the marker. The macro has to stand at global scope, which is why the
// unnamed namespace is closed before it and opened again after it.
Q_DECLARE_METATYPE(TProtectedMarker)

namespace {

// Characters that cannot appear raw in a section part or a value name of the file.
bool NeedsEscape(QChar c, qsizetype i, qsizetype n) {
    // Each of these characters has a meaning in the file or in a key: slashes separate groups, "="
    // ends a name, ";" and "#" start comments, "%" starts an escape and "@" stands for an empty
    // part. Blanks are escaped at the edges only.
    const ushort u = c.unicode();
    if (u < 0x20 || u == 0x7f) return true;
    if (QStringLiteral("%/\\=[];#@\"").contains(c)) return true;
    if (u == ' ' && (i == 0 || i == n - 1)) return true;
    return false;
}

// A name or section part as it appears in the file (and as the QSettings key part).
QString EncodePart(const QString& part) {
    // An empty part still needs a visible name. A real "@" is written as "%40", so the two cannot
    // be confused.
    if (part.isEmpty()) return QStringLiteral("@");
    QString out;
    out.reserve(part.size());
    for (qsizetype i = 0; i < part.size(); ++i) {
        const QChar c = part.at(i);
        // Two hex digits are enough because every escaped character lies below 0x80; "a/b" becomes
        // "a%2Fb".
        if (NeedsEscape(c, i, part.size()))
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

QString DecodePart(const QString& part) {
    if (part == QLatin1String("@")) return QString();
    QString out;
    for (qsizetype i = 0; i < part.size(); ++i) {
        // A "%" without two hex digits after it is kept as it stands, so a name typed into the
        // file by hand still loads.
        if (part.at(i) == QLatin1Char('%') && i + 2 < part.size()) {
            bool ok = false;
            const ushort u = part.mid(i + 1, 2).toUShort(&ok, 16);
            if (ok) {
                out += QChar(u);
                i += 2;
                continue;
            }
        }
        out += part.at(i);
    }
    return out;
}

// "A\B\C" -> encoded parts joined with "/"; empty parts (doubled or edge "\") dropped.
QString GroupOf(const QString& key) {
    // "\Software\App\View" becomes "Software/App/View". Each part is encoded before joining, so a
    // "/" inside a part cannot be taken for a separator.
    QStringList parts;
    for (const QString& p : key.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) parts << EncodePart(p);
    return parts.join(QLatin1Char('/'));
}

// Keeps a text on one line of the file. Line breaks must be escaped because ReadIni splits at
// them, and a raw carriage return at the end would be chopped off; tabs stay as they are.
QString EscapeText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (c == QLatin1Char('\\')) out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n')) out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r')) out += QStringLiteral("\\r");
        else if (u < 0x20 && u != '\t') out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else out += c;
    }
    return out;
}

bool UnescapeText(const QString& text, QString& out) {
    out.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        // A backslash at the very end, an unknown escape or bad hex digits make the text invalid,
        // and through TextToValue and ReadIni that fails the whole file.
        if (++i >= text.size()) return false;
        const QChar e = text.at(i);
        if (e == QLatin1Char('\\')) out += QLatin1Char('\\');
        else if (e == QLatin1Char('n')) out += QLatin1Char('\n');
        else if (e == QLatin1Char('r')) out += QLatin1Char('\r');
        else if (e == QLatin1Char('x') && i + 2 < text.size()) {
            bool ok = false;
            const ushort u = text.mid(i + 1, 2).toUShort(&ok, 16);
            if (!ok) return false;
            out += QChar(u);
            i += 2;
        } else return false;
    }
    return true;
}

// Floats are kept as eight little-endian bytes whatever the machine's byte order, so in memory
// they have the type rvBinary that ReadFloat checks for.
QByteArray DoubleBytes(double value) {
    QByteArray bytes(8, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QString ValueToText(const QVariant& v) {
    // The marker is compared by meta type because its id is assigned at run time and cannot be a
    // case label.
    if (v.metaType() == QMetaType::fromType<TProtectedMarker>()) return QStringLiteral("protected:");
    switch (v.metaType().id()) {
    case QMetaType::Int:
        return QStringLiteral("dword:%1").arg(v.toInt());
    case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        if (bytes.size() == 8) {
            // Eight bytes are written as a readable number only if that text gives back the very
            // same bytes: 1.5 becomes "double:1.5". NaN, infinities and arrays of other lengths
            // are written as hex, so no bytes change in a round trip.
            const double d = qFromLittleEndian<double>(bytes.constData());
            if (std::isfinite(d) && DoubleBytes(QString::number(d, 'g', 17).toDouble()) == bytes)
                return QStringLiteral("double:") + QString::number(d, 'g', 17);
        }
        QStringList hex;
        for (char b : bytes) hex << QStringLiteral("%1").arg(uchar(b), 2, 16, QLatin1Char('0'));
        return QStringLiteral("hex:") + hex.join(QLatin1Char(','));
    }
    default:
        return QStringLiteral("sz:") + EscapeText(v.toString());
    }
}

std::optional<QVariant> TextToValue(const QString& text) {
    // Only the first colon ends the type, so the value itself may contain colons, as in
    // "sz:C:\\Maps".
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0) return std::nullopt;
    const QString type = text.left(colon);
    const QString rest = text.mid(colon + 1);
    if (type == QLatin1String("dword")) {
        bool ok = false;
        const int v = rest.trimmed().toInt(&ok);
        if (!ok) return std::nullopt;
        return QVariant(v);
    }
    if (type == QLatin1String("sz")) {
        QString s;
        if (!UnescapeText(rest, s)) return std::nullopt;
        return QVariant(s);
    }
    if (type == QLatin1String("double")) {
        bool ok = false;
        const double d = rest.trimmed().toDouble(&ok);
        if (!ok) return std::nullopt;
        // Goes back to eight bytes, the form in which WriteFloat stores a float, so a loaded value
        // and a freshly written one have the same type.
        return QVariant(DoubleBytes(d));
    }
    if (type == QLatin1String("hex")) {
        QByteArray bytes;
        const QString body = rest.trimmed();
        if (!body.isEmpty()) {
            for (const QString& h : body.split(QLatin1Char(','))) {
                bool ok = false;
                const uint b = h.trimmed().toUInt(&ok, 16);
                if (!ok || b > 255) return std::nullopt;
                bytes.append(char(b));
            }
        }
        return QVariant(bytes);
    }
    if (type == QLatin1String("protected")) return QVariant::fromValue(TProtectedMarker{});
    return std::nullopt;
}

// The file: "[A\B]" section lines, then "name=type:value" lines.
bool ReadIni(QIODevice& device, QSettings::SettingsMap& map) {
    const QString all = QString::fromUtf8(device.readAll());
    QString group;
    bool haveGroup = false;
    const QStringList lines = all.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']'))) return false;
            const QString header = line.mid(1, line.size() - 2);
            // "[Software\App]" gives the group "Software/App". A header of "[]" gives an empty
            // group, whose names become keys without any slash.
            group = header.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
            haveGroup = true;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A value before the first section, a line without "=" or an empty name is malformed.
        if (!haveGroup || eq <= 0) return false;
        const auto value = TextToValue(line.mid(eq + 1));
        if (!value) return false;
        const QString name = line.left(eq);
        map.insert(group.isEmpty() ? name : group + QLatin1Char('/') + name, *value);
    }
    return true;
}

bool WriteIni(QIODevice& device, const QSettings::SettingsMap& map) {
    QString out;
    QString current;
    bool first = true;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const qsizetype slash = it.key().lastIndexOf(QLatin1Char('/'));
        const QString group = slash < 0 ? QString() : it.key().left(slash);
        const QString name = it.key().mid(slash + 1);
        // The map is sorted by whole key, so values of a group can be split by a subgroup: A/a,
        // A/b/x, A/c gives [A], [A\b] and [A] again. ReadIni accepts such repeated sections.
        if (first || group.compare(current, Qt::CaseInsensitive) != 0) {
            if (!first) out += QLatin1Char('\n');
            out += QLatin1Char('[') + QString(group).replace(QLatin1Char('/'), QLatin1Char('\\')) + QStringLiteral("]\n");
            current = group;
            first = false;
        }
        out += name + QLatin1Char('=') + ValueToText(it.value()) + QLatin1Char('\n');
    }
    return device.write(out.toUtf8()) >= 0;
}

QSettings::Format IniFormat() {
    // The static registers the format once for the whole run; Qt offers only a limited number of
    // custom formats, and each registration would take another.
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("ini"), ReadIni, WriteIni, Qt::CaseInsensitive);
    return format;
}

// Maps a stored variant to the type the readers check. Anything that is neither marker, integer,
// string nor bytes is rvNone.
TRegValueType TypeOf(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<TProtectedMarker>()) return TRegValueType::rvProtected;
    switch (v.metaType().id()) {
    case QMetaType::Int: return TRegValueType::rvInteger;
    case QMetaType::QString: return TRegValueType::rvString;
    case QMetaType::QByteArray: return TRegValueType::rvBinary;
    default: return TRegValueType::rvNone;
    }
}

// Runs a keyring job to its end (at most a few seconds), keeping the GUI alive.
template <class Job>
bool RunJob(Job& job) {
    QEventLoop loop;
    bool finished = false;
    // The loop is the connection's context, so once it is destroyed a job finishing after the
    // timeout can no longer reach these local variables.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    job.start();
    // A job may finish inside start(); waiting then would last until the timeout. User input is
    // held back so that no click can start another action while the caller is still in the middle
    // of this one.
    if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
    // A timeout counts as a failure, although the job itself may still be running.
    return finished && job.error() == QKeychain::NoError;
}

} // namespace

// ---- keyring --------------------------------------------------------------------

bool TKeychainSecretStore::WriteSecret(const QString& key, const QString& text) {
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setAutoDelete(true);
    // Without a keyring the job must fail, rather than fall back to storing the text unprotected.
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(text);
    return RunJob(*job);
}

std::optional<QString> TKeychainSecretStore::ReadSecret(const QString& key) {
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    // A missing entry, a refused access and a timeout all give nullopt.
    if (!RunJob(*job)) return std::nullopt;
    return job->textData();
}

void TKeychainSecretStore::DeleteSecret(const QString& key) {
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    RunJob(*job);
}

// ---- the store ------------------------------------------------------------------

TRYNRegIniFile::TRYNRegIniFile(QString fileName, QString baseName)
    : m_fileName(fileName.isEmpty() ? DefaultFileName() : std::move(fileName)), m_baseName(std::move(baseName)),
      m_secrets(std::make_unique<TKeychainSecretStore>()) {}

// A store that was never used has no QSettings and leaves the disk untouched; otherwise pending
// changes are written now.
TRYNRegIniFile::~TRYNRegIniFile() {
    if (m_settings) m_settings->sync();
}

QString TRYNRegIniFile::DefaultFileName() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (dir.isEmpty()) dir = QDir::home().absoluteFilePath(QStringLiteral(".config"));
    return QDir(dir).absoluteFilePath(QStringLiteral("Ostrel/Ostrel.ini"));
}

QString TRYNRegIniFile::ReadErrorText(const QString& section) {
    return QStringLiteral("Could not open changes to %1.  Ask your administrator to adjust your user rights to allow "
                          "using this registry value.")
        .arg(section);
}

QString TRYNRegIniFile::WriteErrorText(const QString& section) {
    return QStringLiteral("Could not save changes to %1.  Ask your administrator to adjust your user rights to allow "
                          "using this registry value.")
        .arg(section);
}

// Opened on first use. The folder is created before QSettings so that a later sync can create the
// file in it.
QSettings& TRYNRegIniFile::Settings() {
    if (!m_settings) {
        QDir().mkpath(QFileInfo(m_fileName).absolutePath());
        m_settings = std::make_unique<QSettings>(m_fileName, IniFormat());
        m_settings->setFallbacksEnabled(false);
    }
    return *m_settings;
}

QString TRYNRegIniFile::BaseKey() {
    // Fixed at the first call: a base name of "App" gives "\Software\App\", and a section name is
    // appended directly to it. An empty base name is replaced by that of the executable.
    if (m_baseKey.isEmpty()) {
        if (m_baseName.isEmpty()) m_baseName = ProgramPaths::ExecutableBaseName();
        m_baseKey = QStringLiteral("\\Software\\") + m_baseName + QLatin1Char('\\');
    }
    return m_baseKey;
}

QString TRYNRegIniFile::SectionGroup(const QString& section) { return GroupOf(BaseKey() + section); }

QString TRYNRegIniFile::RootGroup(const QString& fullKey) const { return GroupOf(fullKey); }

bool TRYNRegIniFile::FileReadable() {
    const QFileInfo info(m_fileName);
    // A missing file is readable: it just holds no values, so every read returns its default.
    if (!info.exists()) return true;
    return info.isFile() && info.isReadable() && Settings().status() != QSettings::AccessError;
}

bool TRYNRegIniFile::HasFormatError() {
    const QFileInfo info(m_fileName);
    // A directory or other non-file at this path counts as a format error too, which keeps the
    // write methods away from it.
    return info.exists() && (!info.isFile() || Settings().status() == QSettings::FormatError);
}

bool TRYNRegIniFile::MoveBrokenFileAside() {
    if (!HasFormatError() || !QFileInfo(m_fileName).isFile()) return false;
    // The QSettings object is dropped before the rename, so the next use opens the path afresh and
    // rebuilds the index.
    m_settings.reset();
    m_indexValid = false;
    const QString aside = m_fileName + QStringLiteral(".broken");
    // QFile::rename does not overwrite, so an earlier broken copy has to go first; just the latest
    // one is kept.
    QFile::remove(aside);
    return QFile::rename(m_fileName, aside);
}

void TRYNRegIniFile::RememberFileState() {
    const QFileInfo info(m_fileName);
    m_fileTime = info.exists() ? info.lastModified() : QDateTime();
    // -1 stands for a missing file, which keeps it apart from an empty one of size 0.
    m_fileSize = info.exists() ? info.size() : -1;
}

void TRYNRegIniFile::RefreshIfChanged() {
    const QFileInfo info(m_fileName);
    const QDateTime time = info.exists() ? info.lastModified() : QDateTime();
    const qint64 size = info.exists() ? info.size() : -1;
    if (time == m_fileTime && size == m_fileSize) return;
    // sync merges changes made on disk with values not yet written. It may write the file itself,
    // so the new state is remembered only afterwards.
    Settings().sync();
    m_indexValid = false;
    RememberFileState();
}

void TRYNRegIniFile::EnsureIndex() {
    RefreshIfChanged();
    if (m_indexValid) return;
    m_keyIndex.clear();
    m_groupIndex.clear();
    for (const QString& key : Settings().allKeys()) IndexKey(key);
    m_indexValid = true;
}

// "Software/App/View/Zoom" enters the key index once and the group index as "software",
// "software/app" and "software/app/view". The lower-case form is for searching; the stored value
// keeps the original casing.
void TRYNRegIniFile::IndexKey(const QString& key) {
    m_keyIndex.insert(key.toLower(), key);
    for (qsizetype slash = key.indexOf(QLatin1Char('/')); slash >= 0; slash = key.indexOf(QLatin1Char('/'), slash + 1)) {
        const QString group = key.left(slash);
        m_groupIndex.insert(group.toLower(), group);
    }
}

// Finds the spelling under which a key is stored, so that a write in other casing changes the
// existing value. If just "Software/App" exists, "software/app/view/zoom" becomes
// "Software/App/view/zoom".
QString TRYNRegIniFile::Resolve(const QString& key) {
    EnsureIndex();
    const auto found = m_keyIndex.constFind(key.toLower());
    if (found != m_keyIndex.constEnd()) return *found;
    // A new value: keep the casing of the deepest group that exists already.
    for (qsizetype slash = key.lastIndexOf(QLatin1Char('/')); slash > 0;
         slash = key.lastIndexOf(QLatin1Char('/'), slash - 1)) {
        const auto group = m_groupIndex.constFind(key.left(slash).toLower());
        if (group != m_groupIndex.constEnd()) return *group + key.mid(slash);
    }
    return key;
}

void TRYNRegIniFile::ReportRead(const QString& section) {
    ReportError(ReadErrorText(section));
}

bool TRYNRegIniFile::ReadableOrReported(const QString& section) {
    if (FileReadable()) return true;
    // An unreadable file fails every read alike: say so once, not for each value.
    if (!m_readFailureShown) ReportRead(section);
    m_readFailureShown = true;
    return false;
}

// nullopt means there is no such value, which lets callers tell that from a stored empty string or
// zero.
std::optional<QVariant> TRYNRegIniFile::LookupKey(const QString& key) {
    EnsureIndex();
    const auto found = m_keyIndex.constFind(key.toLower());
    if (found == m_keyIndex.constEnd()) return std::nullopt;
    return Settings().value(*found);
}

std::optional<QVariant> TRYNRegIniFile::Lookup(const QString& section, const QString& name) {
    return LookupKey(SectionGroup(section) + QLatin1Char('/') + EncodePart(name));
}

bool TRYNRegIniFile::ReadBool(const QString& section, const QString& name, bool defaultValue) {
    if (!ReadableOrReported(section)) return defaultValue;
    const auto v = Lookup(section, name);
    if (!v) return defaultValue;
    // A value of the wrong type is reported here and in ReadString, while ReadInteger and
    // ReadFloat quietly return the default.
    if (TypeOf(*v) != TRegValueType::rvInteger) {
        ReportRead(section);
        return defaultValue;
    }
    return v->toInt() != 0;
}

qint32 TRYNRegIniFile::ReadInteger(const QString& section, const QString& name, qint32 defaultValue) {
    if (!ReadableOrReported(section)) return defaultValue;
    const auto v = Lookup(section, name);
    if (!v || TypeOf(*v) != TRegValueType::rvInteger) return defaultValue;
    return v->toInt();
}

double TRYNRegIniFile::ReadFloat(const QString& section, const QString& name, double defaultValue) {
    if (!ReadableOrReported(section)) return defaultValue;
    const auto v = Lookup(section, name);
    if (!v || TypeOf(*v) != TRegValueType::rvBinary) return defaultValue;
    const QByteArray bytes = v->toByteArray();
    // Bytes of any other length cannot be a double, so the default is returned without reading
    // them.
    if (bytes.size() != 8) return defaultValue;
    return qFromLittleEndian<double>(bytes.constData());
}

QString TRYNRegIniFile::ReadString(const QString& section, const QString& name, const QString& defaultValue) {
    if (!ReadableOrReported(section)) return defaultValue;
    const auto v = Lookup(section, name);
    if (!v) return defaultValue;
    if (TypeOf(*v) != TRegValueType::rvString) {
        ReportRead(section);
        return defaultValue;
    }
    return v->toString();
}

bool TRYNRegIniFile::Commit(const QString& section) {
    // Inside a batch the section is only noted. The true returned here means accepted, not saved;
    // EndUpdate does the writing and reports failures.
    if (m_updateDepth > 0) {
        m_pendingSections.insert(section);
        return true;
    }
    QSettings& s = Settings();
    s.sync();
    m_indexValid = false; // the file may have brought in keys written by another instance
    RememberFileState();
    // The status alone is not enough: the file must also exist after the sync for the write to
    // count as saved.
    if (s.status() != QSettings::NoError || !QFileInfo(m_fileName).isFile()) {
        ReportError(WriteErrorText(section));
        return false;
    }
    return true;
}

bool TRYNRegIniFile::WriteVariant(const QString& section, const QString& name, const QVariant& value) {
    if (HasFormatError()) {
        // Never overwrite a file that could not be read: its values would be lost.
        if (m_updateDepth > 0) {
            m_pendingSections.insert(section);
            // The message is left to EndUpdate, which shows one for each section, however many
            // values of it were refused.
            m_batchFailed = true;
        } else {
            ReportError(WriteErrorText(section));
        }
        return false;
    }
    const QString key = Resolve(SectionGroup(section) + QLatin1Char('/') + EncodePart(name));
    Settings().setValue(key, value);
    // In a batch nothing rebuilds the index after a write, so the new key is added by hand for
    // later reads to find it.
    IndexKey(key);
    return Commit(section);
}

bool TRYNRegIniFile::WriteBool(const QString& section, const QString& name, bool value) {
    // The cast matters: a QVariant holding a bool would be written as "sz:true" and come back as a
    // string, which ReadBool rejects.
    return WriteVariant(section, name, QVariant(qint32(value ? 1 : 0)));
}

bool TRYNRegIniFile::WriteInteger(const QString& section, const QString& name, qint32 value) {
    return WriteVariant(section, name, QVariant(value));
}

bool TRYNRegIniFile::WriteFloat(const QString& section, const QString& name, double value) {
    return WriteVariant(section, name, QVariant(DoubleBytes(value)));
}

bool TRYNRegIniFile::WriteString(const QString& section, const QString& name, const QString& value) {
    return WriteVariant(section, name, QVariant(value));
}

QString TRYNRegIniFile::SecretKey(const QString& section, const QString& name) {
    // Names are case-insensitive; the keyring's keys are not.
    return (BaseKey() + section + QLatin1Char('\\') + name).toLower();
}

bool TRYNRegIniFile::WriteProtectedString(const QString& section, const QString& name, const QString& value) {
    // The secret is stored first, so a marker is written only once the keyring has accepted the
    // text.
    if (m_secrets && m_secrets->WriteSecret(SecretKey(section, name), value))
        return WriteVariant(section, name, QVariant::fromValue(TProtectedMarker{}));
    // No keyring: the text is not kept anywhere, and no earlier clear text stays behind.
    if (Lookup(section, name)) DeleteValue(section, name);
    // Shown once per store, since without a keyring every further password would fail the same
    // way.
    if (!m_noKeyringShown) {
        m_noKeyringShown = true;
        ReportError(QStringLiteral("No keyring is available to protect passwords, so passwords are not remembered "
                                   "between sessions."),
                    TMessageKind::mkInformation);
    }
    return false;
}

QString TRYNRegIniFile::ReadProtectedString(const QString& section, const QString& name,
                                            const QString& defaultValue) {
    // ReadString reports the unreadable file and returns the default.
    if (!FileReadable()) return ReadString(section, name, defaultValue);
    const auto v = Lookup(section, name);
    if (!v) return defaultValue;
    if (TypeOf(*v) == TRegValueType::rvProtected) {
        if (!m_secrets) return defaultValue;
        // A marker whose secret is gone or cannot be fetched gives the default, without a message.
        return m_secrets->ReadSecret(SecretKey(section, name)).value_or(defaultValue);
    }
    // A value stored as plain text is still returned; any other type is reported by ReadString.
    return ReadString(section, name, defaultValue);
}

// Asks without reporting: an unreadable file and a missing value both give rvNone.
TRegValueType TRYNRegIniFile::ValueType(const QString& section, const QString& name) {
    if (!FileReadable()) return TRegValueType::rvNone;
    const auto v = Lookup(section, name);
    return v ? TypeOf(*v) : TRegValueType::rvNone;
}

bool TRYNRegIniFile::IsIntegerValue(const QString& section, const QString& name) {
    return ValueType(section, name) == TRegValueType::rvInteger;
}

bool TRYNRegIniFile::IsStringValue(const QString& section, const QString& name) {
    return ValueType(section, name) == TRegValueType::rvString;
}

bool TRYNRegIniFile::KeyExists(const QString& fullKey) {
    if (!FileReadable()) return false;
    const QString group = RootGroup(fullKey);
    // A path of backslashes alone is the root, which exists even when the file holds nothing.
    if (group.isEmpty()) return true;
    EnsureIndex();
    // A key exists while any value lives at or below it.
    return m_groupIndex.contains(group.toLower());
}

bool TRYNRegIniFile::KeyValueExists(const QString& fullPath) {
    // The last backslash separates key and value: "\Software\App\Zoom" looks for Zoom in
    // Software/App. A path without one names no value.
    const qsizetype slash = fullPath.lastIndexOf(QLatin1Char('\\'));
    if (slash < 0 || !FileReadable()) return false;
    return LookupKey(RootGroup(fullPath.left(slash)) + QLatin1Char('/') + EncodePart(fullPath.mid(slash + 1)))
        .has_value();
}

// Takes a full key, not a section below the base key, and stays silent: an unreadable file, a
// missing value and a wrong type all give nullopt.
std::optional<QString> TRYNRegIniFile::ReadRootString(const QString& fullKey, const QString& name) {
    if (!FileReadable()) return std::nullopt;
    const auto v = LookupKey(RootGroup(fullKey) + QLatin1Char('/') + EncodePart(name));
    if (!v || TypeOf(*v) != TRegValueType::rvString) return std::nullopt;
    return v->toString();
}

std::optional<bool> TRYNRegIniFile::ReadRootBool(const QString& fullKey, const QString& name, bool* failed) {
    if (failed) *failed = false;
    // failed tells a file that cannot be read from a value that is missing or not an integer; both
    // return nullopt. The pointer may be null.
    if (!FileReadable() || HasFormatError()) {
        if (failed) *failed = true;
        return std::nullopt;
    }
    const auto v = LookupKey(RootGroup(fullKey) + QLatin1Char('/') + EncodePart(name));
    if (!v || TypeOf(*v) != TRegValueType::rvInteger) return std::nullopt;
    return v->toInt() != 0;
}

// Unlike WriteBool it shows no message; a refused or failed write is told by the result alone.
bool TRYNRegIniFile::WriteRootBool(const QString& fullKey, const QString& name, bool value) {
    if (HasFormatError() || !FileReadable()) return false;
    const QString key = Resolve(RootGroup(fullKey) + QLatin1Char('/') + EncodePart(name));
    QSettings& s = Settings();
    s.setValue(key, QVariant(qint32(value ? 1 : 0)));
    IndexKey(key);
    if (m_updateDepth > 0) return true;
    s.sync();
    m_indexValid = false;
    RememberFileState();
    return s.status() == QSettings::NoError && QFileInfo(m_fileName).isFile();
}

bool TRYNRegIniFile::SubkeyNames(const QString& section, QStringList& names) {
    names.clear();
    if (!FileReadable()) return false;
    EnsureIndex();
    const QString group = SectionGroup(section).toLower();
    if (!m_groupIndex.contains(group)) return false;
    const QString prefix = group + QLatin1Char('/');
    QStringList children;
    for (auto it = m_groupIndex.constBegin(); it != m_groupIndex.constEnd(); ++it) {
        // Takes direct children only: below "software/app", "software/app/view" qualifies and
        // "software/app/view/list" does not. The name is cut from the stored spelling, so its
        // casing is kept.
        if (it.key().startsWith(prefix) && !it.key().mid(prefix.size()).contains(QLatin1Char('/')))
            children << it.value().mid(prefix.size());
    }
    std::sort(children.begin(), children.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Decoding comes after sorting, so the order is that of the encoded names.
    for (const QString& c : children) names << DecodePart(c);
    return true;
}

bool TRYNRegIniFile::DeleteValue(const QString& section, const QString& name) {
    if (HasFormatError()) return false;
    const auto v = Lookup(section, name);
    // Nothing to delete is a success. The lookup has also brought m_keyIndex up to date for the
    // search below.
    if (!v) return true;
    const QString key = Resolve(SectionGroup(section) + QLatin1Char('/') + EncodePart(name));
    // The secret goes together with its marker; otherwise it would stay in the keyring with
    // nothing pointing to it.
    if (TypeOf(*v) == TRegValueType::rvProtected && m_secrets) m_secrets->DeleteSecret(SecretKey(section, name));
    // QSettings::remove also removes a group of that name; only the value is meant,
    // so the values of a key that shares the name are put back.
    QSettings& s = Settings();
    QStringList below;
    const QString prefix = key.toLower() + QLatin1Char('/');
    for (auto it = m_keyIndex.constBegin(); it != m_keyIndex.constEnd(); ++it)
        if (it.key().startsWith(prefix)) below << it.value();
    QList<QVariant> kept;
    // These values must be read before the remove, which takes them away along with the key.
    for (const QString& k : below) kept << s.value(k);
    s.remove(key);
    for (qsizetype i = 0; i < below.size(); ++i) s.setValue(below.at(i), kept.at(i));
    // Commit leaves the index alone inside a batch, so the removed key has to be dropped from it
    // here.
    m_indexValid = false;
    return Commit(section);
}

// Batches may be nested; the file is written when the outermost EndUpdate is reached.
void TRYNRegIniFile::BeginUpdate() { ++m_updateDepth; }

void TRYNRegIniFile::EndUpdate() {
    // A call without a matching BeginUpdate is ignored, and an inner one only lowers the depth.
    if (m_updateDepth == 0 || --m_updateDepth > 0) return;
    std::set<QString> sections;
    // The batch's state is taken over and cleared before anything is reported, so the next batch
    // starts empty.
    sections.swap(m_pendingSections);
    bool failed = std::exchange(m_batchFailed, false);
    if (sections.empty()) return;
    QSettings& s = Settings();
    // A refused write means the file has a format error, so no sync is attempted over it.
    if (!failed) {
        s.sync();
        m_indexValid = false;
        RememberFileState();
        failed = s.status() != QSettings::NoError || !QFileInfo(m_fileName).isFile();
    }
    if (failed)
        for (const QString& section : sections) ReportError(WriteErrorText(section));
}

// Takes ownership and destroys the previous secret store. With null, protected strings are neither
// kept nor fetched, as if there were no keyring.
void TRYNRegIniFile::SetSecretStore(std::unique_ptr<TSecretStore> store) { m_secrets = std::move(store); }

// ---- the program's store ----------------------------------------------------------

namespace {
std::unique_ptr<TRYNRegIniFile>& StoreSlot() {
    static std::unique_ptr<TRYNRegIniFile> store;
    return store;
}
// Kept apart from the slot because an empty slot has two meanings: not created yet, or taken away
// on purpose.
bool& StoreRemoved() {
    static bool removed = false;
    return removed;
}
} // namespace

TRYNRegIniFile& ProgramIniFile() {
    auto& slot = StoreSlot();
    // Creates the store on first use, and also after a removal, which this call thereby cancels.
    if (!slot) slot = std::make_unique<TRYNRegIniFile>();
    StoreRemoved() = false;
    return *slot;
}

// True before the first use as well, since the store would then be created on demand; false only
// after a null store was set.
bool ProgramIniFileExists() { return !StoreRemoved(); }

std::unique_ptr<TRYNRegIniFile> SetProgramIniFile(std::unique_ptr<TRYNRegIniFile> store) {
    StoreRemoved() = store == nullptr;
    // The former store goes back to the caller, who can set it again later. If the result is
    // dropped, its destructor syncs the file.
    std::swap(StoreSlot(), store);
    return store;
}
