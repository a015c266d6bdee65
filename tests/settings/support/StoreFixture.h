/*
 * Swaps the program's error reporter and settings store for test ones in SetUp and puts the
 * previous ones back in TearDown. Ownership moves to the program or the store, while the fixture
 * keeps raw pointers for the tests to inspect; these are valid only until TearDown.
 */
#pragma once
// A settings store on a throw-away file, with a recording error reporter and an
// in-memory keyring, installed as the program's store for the test.
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <ostream>

#include "settings/ProgramIniFile.h"
#include "model/ErrorReporter.h"

// gtest finds this by argument-dependent lookup, so it has to stay in QString's own global
// namespace.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class TMemorySecretStore : public TSecretStore {
public:
    // Switching this off refuses writes and hides entries without erasing them; DeleteSecret still
    // works.
    bool Available = true;
    std::map<QString, QString> Secrets;
    bool WriteSecret(const QString& key, const QString& text) override {
        if (!Available) return false;
        Secrets[key] = text;
        return true;
    }
    std::optional<QString> ReadSecret(const QString& key) override {
        auto it = Secrets.find(key);
        if (!Available || it == Secrets.end()) return std::nullopt;
        return it->second;
    }
    void DeleteSecret(const QString& key) override { Secrets.erase(key); }
};

class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        auto reporter = std::make_unique<TRecordingReporter>();
        // Taken before the move, which leaves reporter null.
        messages = reporter.get();
        oldReporter = SetErrorReporter(std::move(reporter));
        auto s = std::make_unique<TRYNRegIniFile>(FilePath(), QStringLiteral("ostrel"));
        auto secrets = std::make_unique<TMemorySecretStore>();
        keyring = secrets.get();
        s->SetSecretStore(std::move(secrets));
        store = s.get();
        oldStore = SetProgramIniFile(std::move(s));
    }
    void TearDown() override {
        // The store goes first, while the recording reporter is still installed.
        SetProgramIniFile(std::move(oldStore));
        SetErrorReporter(std::move(oldReporter));
    }
    QString FilePath() const { return dir.filePath(QStringLiteral("Ostrel.ini")); }
    // A fresh store on the same file, as at the next start of the program.
    std::unique_ptr<TRYNRegIniFile> Reopen() const {
        // This store gets no keyring and is not installed as the program's.
        return std::make_unique<TRYNRegIniFile>(FilePath(), QStringLiteral("ostrel"));
    }

    QTemporaryDir dir;
    TRYNRegIniFile* store = nullptr;
    TMemorySecretStore* keyring = nullptr;
    TRecordingReporter* messages = nullptr;
    std::unique_ptr<TRYNRegIniFile> oldStore;
    std::unique_ptr<TErrorReporter> oldReporter;
};
