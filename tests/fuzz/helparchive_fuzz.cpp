// The help viewer opens any archive a user hands it: the header, the (bzip2)
// payload, the table of contents and every entry range it names are untrusted.
// An archive that opens must serve every row, build its contents tree, search
// and print without reading outside its payload.
#include "FuzzInput.h"

#include "helpviewer/HelpArchive.h"
#include "helpviewer/HelpContents.h"
#include "helpviewer/HelpForms.h"
#include "helpviewer/HelpLinks.h"
#include "helpviewer/HelpSearch.h"
#include "helpviewer/HelpText.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const QString path = WriteFuzzFile(QStringLiteral("f.rhf"), QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    THelpArchive archive;
    QString error;
    if (!archive.OpenArchive(path, &error)) {
        if (archive.IsOpen() || error.isEmpty()) __builtin_trap();  // a failure closes and says why
        // Requests while nothing is open serve the built-in error page.
        if (archive.FetchEntry(QStringLiteral("index.htm")).isEmpty()) __builtin_trap();
        return 0;
    }
    const THelpStringList& table = archive.Contents();
    // Rows are bounded by the payload; reading a few hundred reaches every path.
    const int rows = std::min(table.RowCount(), 300);
    for (int row = 0; row < rows; ++row) {
        bool failed = false;
        const QString file = table.RowFile(row);
        const QByteArray entry = archive.ReadEntry(file, &failed);
        // A range that reads serves exactly the size its row names.
        if (!failed && file != QStringLiteral("Error.htm") && entry.size() != table.SizeOfFile(file)) __builtin_trap();
        (void)table.RowLevel(row);
        (void)table.TitleOfFile(file);
    }
    (void)archive.ReadEntry(QStringLiteral("Error.htm"));
    (void)archive.FetchEntry(QStringLiteral("no such page.htm"));

    THelpContents contents;
    contents.BuildContentsTree(table, &error);
    for (int i = 0; i < contents.Count(); ++i) (void)contents.CategoryNode(i);
    auto read = [&archive](const QString& name) { return archive.FetchEntry(name); };
    if (contents.Count() > 0) (void)contents.BuildCategoryDocument(0, read, true);

    const QString home = helptext::FromAnsi(archive.FetchEntry(archive.HomePage()));
    (void)ExpandIncludes(home, [&archive](const QString& name) { return helptext::FromAnsi(archive.FetchEntry(name)); });
    (void)ExtractLinkTargets(home);
    // Every control of the page can be clicked, reset and submitted.
    THelpPageForms forms = RenderFormControls(home);
    for (int i = 0; i < int(forms.Controls.size()) && i < 200; ++i) {
        (void)ClickFormControl(forms.Controls, i);
        (void)FormControlMessage(forms.Controls[size_t(i)]);
        (void)SubmittedFormValues(forms.Controls, forms.Controls[size_t(i)].Form, i);
    }

    std::vector<THelpSearchResult> results;
    QStringList words;
    WordsForMode(QStringLiteral("help page"), smAllWords, words);
    SearchPages(archive, words, results, smAnyWord, false);
    return 0;
}
