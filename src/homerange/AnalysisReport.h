#pragma once
// A report as the headless analyses write it: blank lines, headings, coloured
// and bold lines, first indents and tab stops, kept as a list that a results
// window replays into its report (the tab stop is measured there, from the
// label whose width it follows).
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Report colours (0x00BBGGRR).
inline constexpr std::uint32_t rcBlack = 0x000000;
inline constexpr std::uint32_t rcRed = 0x0000FF;
inline constexpr std::uint32_t rcGreen = 0x008000;
inline constexpr std::uint32_t rcBlue = 0xFF0000;

// Font style bits of a line (as the report memo takes them).
inline constexpr int rsBold = 1;

struct TReportItem {
    enum TKind : std::uint8_t {
        rkBlank,    // an empty line
        rkLine,     // Text in Colour and Style
        rkHeading,  // Text as a heading
        rkIndent,   // first indent of the following lines: Value pixels
        rkTab,      // tab stop 0 at the width of Text plus Value pixels
        rkEmphasis  // Text in the report emphasis colour
    };
    TKind Kind = rkLine;
    QString Text;
    std::uint32_t Colour = rcBlack;
    int Style = 0;
    int Value = 0;
};

class TAnalysisReport {
public:
    void Blank() { m_items.push_back({TReportItem::rkBlank, {}, rcBlack, 0, 0}); }
    void Line(const QString& text, std::uint32_t colour = rcBlack, int style = 0) {
        m_items.push_back({TReportItem::rkLine, text, colour, style, 0});
    }
    void Bold(const QString& text, std::uint32_t colour = rcBlack) { Line(text, colour, rsBold); }
    void Heading(const QString& text) { m_items.push_back({TReportItem::rkHeading, text, rcBlack, 0, 0}); }
    void Indent(int pixels) { m_items.push_back({TReportItem::rkIndent, {}, rcBlack, 0, pixels}); }
    void Tab(const QString& label, int extra) { m_items.push_back({TReportItem::rkTab, label, rcBlack, 0, extra}); }
    void Emphasis(const QString& text) { m_items.push_back({TReportItem::rkEmphasis, text, rcBlack, 0, 0}); }
    void Append(const TAnalysisReport& other) { m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end()); }

    const std::vector<TReportItem>& Items() const { return m_items; }
    bool Empty() const { return m_items.empty(); }
    void Clear() { m_items.clear(); }
    // The texts of the written lines (blank lines as empty texts), for tests
    // and plain-text copies.
    QStringList Texts() const {
        QStringList out;
        for (const TReportItem& item : m_items) {
            if (item.Kind == TReportItem::rkBlank) out << QString();
            else if (item.Kind == TReportItem::rkLine || item.Kind == TReportItem::rkHeading ||
                     item.Kind == TReportItem::rkEmphasis)
                out << item.Text;
        }
        return out;
    }
    // The first written line that starts with prefix, or an empty text.
    QString LineStarting(const QString& prefix) const {
        for (const QString& t : Texts())
            if (t.startsWith(prefix)) return t;
        return {};
    }

private:
    std::vector<TReportItem> m_items;
};

// Fixed-point with `digits` decimals and 15 significant digits (report numbers
// whose decimals are fixed).
QString FixedReportNumber(double value, int digits);

class TKVRShapeList;
class TKVRDataRecord;
// The time of a record: the value of the layer's date/time variable as a number,
// dates and date-times in days, read from the stored cell (never through the
// locale's date text). False when the cell is blank or holds no number or date.
bool ReadTimeValue(TKVRShapeList* layer, const QString& variable, TKVRDataRecord* record, double& value);
