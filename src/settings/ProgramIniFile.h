#pragma once
// The per-user settings store of the program. Settings are addressed like an INI
// file, by a section and a value name below one base key ("\Software\<exe>\"),
// and keep their type: integer (a 32-bit word, also used for Booleans), string,
// binary (a float is 8 bytes holding an IEEE double) or protected (a secret kept
// in the system keyring, never in the file). Section and value names are
// case-insensitive. The store lives in one INI file in the user's config folder,
// written through QSettings (atomic save, file lock).
#include <QDateTime>
#include <QHash>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <set>

// Where protected texts (password edits) are kept. The program uses the system
// keyring; tests install an in-memory one.
class TSecretStore {
public:
    virtual ~TSecretStore() = default;
    // False when the text could not be stored (no keyring available).
    virtual bool WriteSecret(const QString& key, const QString& text) = 0;
    // Empty when there is no such secret or no keyring.
    virtual std::optional<QString> ReadSecret(const QString& key) = 0;
    virtual void DeleteSecret(const QString& key) = 0;
};

// The system keyring through qtkeychain; never falls back to storing in clear.
class TKeychainSecretStore : public TSecretStore {
public:
    explicit TKeychainSecretStore(QString service = QStringLiteral("Ostrel")) : m_service(std::move(service)) {}
    bool WriteSecret(const QString& key, const QString& text) override;
    std::optional<QString> ReadSecret(const QString& key) override;
    void DeleteSecret(const QString& key) override;

private:
    QString m_service;
};

enum class TRegValueType { rvNone, rvInteger, rvString, rvBinary, rvProtected };

class TRYNRegIniFile {
public:
    // fileName: the INI file (default: DefaultFileName()); baseName: the sub-key
    // below "\Software\" (default: the executable's base name, worked out on first use).
    explicit TRYNRegIniFile(QString fileName = QString(), QString baseName = QString());
    ~TRYNRegIniFile();
    TRYNRegIniFile(const TRYNRegIniFile&) = delete;
    TRYNRegIniFile& operator=(const TRYNRegIniFile&) = delete;

    // "<config folder>/Ostrel/Ostrel.ini".
    static QString DefaultFileName();
    QString FileName() const { return m_fileName; }

    // "\Software\<base name>\".
    QString BaseKey();

    bool ReadBool(const QString& section, const QString& name, bool defaultValue);
    qint32 ReadInteger(const QString& section, const QString& name, qint32 defaultValue);
    double ReadFloat(const QString& section, const QString& name, double defaultValue);
    QString ReadString(const QString& section, const QString& name, const QString& defaultValue);

    // Each write reports "Could not save changes to <section>. ..." when it fails
    // and answers false.
    bool WriteBool(const QString& section, const QString& name, bool value);
    bool WriteInteger(const QString& section, const QString& name, qint32 value);
    bool WriteFloat(const QString& section, const QString& name, double value);
    bool WriteString(const QString& section, const QString& name, const QString& value);

    // A secret: kept in the keyring, only a marker in the file. Reading also accepts
    // a plain string stored earlier. Without a keyring nothing is stored (any earlier
    // plain text is removed) and the user is told once.
    bool WriteProtectedString(const QString& section, const QString& name, const QString& value);
    QString ReadProtectedString(const QString& section, const QString& name, const QString& defaultValue);

    bool IsIntegerValue(const QString& section, const QString& name);
    bool IsStringValue(const QString& section, const QString& name);
    TRegValueType ValueType(const QString& section, const QString& name);
    // fullKey and fullPath run from the root and begin with "\".
    bool KeyExists(const QString& fullKey);
    bool KeyValueExists(const QString& fullPath);
    // A string below a key given from the root ("" names the key's default value).
    std::optional<QString> ReadRootString(const QString& fullKey, const QString& name);
    // A Boolean below a key given from the root: nullopt when the value is absent or
    // not a Boolean; a store that cannot be read sets `failed` (when given).
    std::optional<bool> ReadRootBool(const QString& fullKey, const QString& name, bool* failed = nullptr);
    // Writes a Boolean below a key given from the root, creating the key. Reports
    // nothing: answers false when the value could not be stored.
    bool WriteRootBool(const QString& fullKey, const QString& name, bool value);
    bool SubkeyNames(const QString& section, QStringList& names);
    // Removes one value (never a key).
    bool DeleteValue(const QString& section, const QString& name);

    // Writes between BeginUpdate and EndUpdate are saved to the file once, at the
    // outermost EndUpdate; a failure is then reported once per section written.
    void BeginUpdate();
    void EndUpdate();

    // True when the file exists but could not be read as a settings file.
    bool HasFormatError();
    // Moves an unreadable settings file aside (to "<file>.broken") so that the next
    // start begins with defaults; answers whether it was moved.
    bool MoveBrokenFileAside();

    void SetSecretStore(std::unique_ptr<TSecretStore> store);

    static QString ReadErrorText(const QString& section);
    static QString WriteErrorText(const QString& section);

private:
    QSettings& Settings();
    QString SectionGroup(const QString& section);
    QString RootGroup(const QString& fullKey) const;
    bool FileReadable();
    void ReportRead(const QString& section);
    bool ReadableOrReported(const QString& section);
    bool Commit(const QString& section);
    bool WriteVariant(const QString& section, const QString& name, const QVariant& value);
    std::optional<QVariant> Lookup(const QString& section, const QString& name);
    std::optional<QVariant> LookupKey(const QString& key);
    // QSettings keys are case-sensitive here: keys are matched through an index of
    // their lower-case forms, and new keys take the casing of existing groups.
    void EnsureIndex();
    // Takes in changes another store or program made to the file since it was last read.
    void RefreshIfChanged();
    void RememberFileState();
    void IndexKey(const QString& key);
    QString Resolve(const QString& key);
    QString SecretKey(const QString& section, const QString& name);

    QString m_fileName;
    QString m_baseName;
    QString m_baseKey;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<TSecretStore> m_secrets;
    int m_updateDepth = 0;
    std::set<QString> m_pendingSections;
    bool m_indexValid = false;
    QDateTime m_fileTime;
    qint64 m_fileSize = -1;
    QHash<QString, QString> m_keyIndex;   // lower-case key -> stored key
    QHash<QString, QString> m_groupIndex; // lower-case group -> stored group
    bool m_batchFailed = false;
    bool m_readFailureShown = false;
    bool m_noKeyringShown = false;
};

// The one store of the program, created on first use. May be replaced (tests).
// ProgramIniFileExists() is false only after the store was removed with
// SetProgramIniFile(nullptr); callers that must not create it test it first.
TRYNRegIniFile& ProgramIniFile();
bool ProgramIniFileExists();
std::unique_ptr<TRYNRegIniFile> SetProgramIniFile(std::unique_ptr<TRYNRegIniFile> store);

// Groups the writes of one scope into a single save of the file.
class TSettingsBatch {
public:
    explicit TSettingsBatch(TRYNRegIniFile& store) : m_store(store) { m_store.BeginUpdate(); }
    ~TSettingsBatch() { m_store.EndUpdate(); }
    TSettingsBatch(const TSettingsBatch&) = delete;
    TSettingsBatch& operator=(const TSettingsBatch&) = delete;

private:
    TRYNRegIniFile& m_store;
};
