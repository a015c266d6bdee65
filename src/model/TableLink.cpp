// Table links (joins), key lookup and data-file kinds.
#include "model/TableLink.h"
#include "model/ErrorReporter.h"

#include <QDateTime>
#include <QFileInfo>

#include <string>
#include <unordered_map>
#include <vector>

namespace {
const QString kKeyCountMismatch = QStringLiteral("Key Fields and Key Values count do not match.");
const QString kLinkCountMismatch =
    QStringLiteral("Link field count for parent table is not the same as for the child table.");

bool isArray(const QVariant& v) {
    return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList;
}

// The text of a variant as the key comparison sees it.
QString keyText(const QVariant& v) {
    // Dates are compared through their day serial; the last argument is true only when the serial
    // has a time of day.
    if (v.typeId() == QMetaType::QDateTime) {
        const double s = DateTimeToSerial(v.toDateTime());
        return SerialToText(s, true, s != std::trunc(s));
    }
    return v.toString();
}

// Looks up the key columns and prepares the search texts once, so that matches can be run over
// many records cheaply. A value that is not a list stands for one key, and a list that is too
// short is filled up with nulls, which match nothing.
struct KeyMatcher {
    std::vector<TKVRDataField*> columns;
    std::vector<QVariant> values;
    std::vector<QString> lowered; // search texts, lower-cased
    bool partial = false;

    KeyMatcher(TKVRDataFields* table, const QString& keyFields, const QVariant& keyValues, int count, bool partial_)
        : partial(partial_) {
        const bool array = isArray(keyValues);
        const QVariantList list = array ? keyValues.toList() : QVariantList{keyValues};
        const int n = array ? count : 1;
        for (int i = 0; i < n; ++i) {
            columns.push_back(table ? table->FieldByName(KeyFieldName(i, keyFields)) : nullptr);
            const QVariant v = i < list.size() ? list[i] : QVariant();
            values.push_back(v);
            lowered.push_back(VarIsNull(v) ? QString() : keyText(v).toLower());
        }
    }

    // All key columns have to agree. An unknown field or a null search value rejects the record,
    // and with partial set a cell need only begin with the search text, so "oak" finds "Oakland".
    bool matches(TKVRDataRecord* r) const {
        for (size_t i = 0; i < columns.size(); ++i) {
            TKVRDataField* f = columns[i];
            if (!f || VarIsNull(values[i])) return false;
            const QString raw = r->GetRawValue(f->Index());
            QString text;
            // Text cells skip the null test below, so an empty cell is still compared as text,
            // while a null in a column of another type rejects the record.
            if (f->FieldType() == ftString) {
                text = f->StringOf(raw).toLower();
            } else {
                const QVariant v = f->VariantOf(raw);
                if (VarIsNull(v)) return false;
                text = keyText(v);
            }
            const QString& search = lowered[i];
            const bool equal = QString::compare(text, search, Qt::CaseInsensitive) == 0 ||
                               (partial && text.startsWith(search, Qt::CaseInsensitive));
            if (!equal) return false;
        }
        return true;
    }
};

QVariant keyValuesOf(TKVRDataFields& table, TKVRDataRecord* r, const QString& keys, int count) {
    QVariantList values;
    for (int i = 0; i < count; ++i) {
        TKVRDataField* f = table.FieldByName(KeyFieldName(i, keys));
        values << ((f && r) ? f->VariantOf(r->GetRawValue(f->Index())) : QVariant());
    }
    values << QVariant(); // the high bound is the key count
    return values;
}

// Replaces the whole key name Old by New in a comma-separated key list (first occurrence).
QString replaceKeyName(const QString& keys, const QString& oldName, const QString& newName) {
    QStringList names = keys.split(QLatin1Char(','));
    for (QString& n : names) {
        if (n == oldName) {
            n = newName;
            break;
        }
    }
    return names.join(QLatin1Char(','));
}
} // namespace

// Goes by the extension alone, without regard to case, and does not open the file. Only the part
// after the last dot counts, so "roads.old.CSV" is text; an extension not listed gives sftNone.
TKVRShapeFileType FileTypeOfName(const QString& FileName) {
    const QString ext = QFileInfo(FileName).suffix().toLower();
    if (ext == QLatin1String("dbf") || ext == QLatin1String("db") || ext == QLatin1String("mdb") ||
        ext == QLatin1String("gdb"))
        return sftDatabase;
    if (ext == QLatin1String("txt") || ext == QLatin1String("csv")) return sftText;
    if (ext == QLatin1String("xls")) return sftExcel;
    if (ext == QLatin1String("shp")) return sftShapeFile;
    if (ext == QLatin1String("dxf")) return sftDXF;
    if (ext == QLatin1String("mif")) return sftMapInfo;
    return sftNone;
}

int KeyFieldCount(const QString& KeyFields) {
    return KeyFields.isEmpty() ? 0 : int(KeyFields.count(QLatin1Char(','))) + 1;
}

// Names come back exactly as they stand between the commas, without trimming: in "A, B" name 1 is
// " B". An index out of range gives an empty string.
QString KeyFieldName(int i, const QString& KeyFields) {
    const QStringList names = KeyFields.split(QLatin1Char(','));
    return i >= 0 && i < names.size() ? names[i] : QString();
}

// Returns the number of keys, or 0 when the values do not fit. A list must hold one entry more
// than there are keys, since its high bound is what is compared: "A,B" needs three entries. A
// single value fits exactly one key. A mismatch is also reported to the user.
int CheckKeyValues(const QString& KeyFields, const QVariant& KeyValues) {
    const int count = KeyFieldCount(KeyFields);
    const int high = isArray(KeyValues) ? int(KeyValues.toList().size()) - 1 : 1;
    if (count == high) return count;
    ReportError(kKeyCountMismatch, TMessageKind::mkInformation);
    return 0;
}

// Starts at the current record, which is itself tested, so a caller looking for a further match
// has to step on first. A negative RecNo starts at the top.
TKVRDataRecord* TKVRRecords::Locate(const QString& KeyFields, const QVariant& KeyValues, bool Partial) {
    return LocateRange(KeyFields, KeyValues, Partial, RecordCount() - 1, std::max(RecNo, 0));
}

TKVRDataRecord* TKVRRecords::LocateRange(const QString& KeyFields, const QVariant& KeyValues, bool Partial,
                                         int Last, int First) {
    const int count = CheckKeyValues(KeyFields, KeyValues);
    if (count == 0) return nullptr;
    try {
        Last = std::min(Last, RecordCount() - 1);
        First = std::max(First, 0);
        // The table's cursor and the loop counter move in step from here, as Current supplies the
        // record to test. A hit therefore leaves the cursor on the record found, and a miss leaves
        // it moved as well.
        GoToRecord(First);
        const KeyMatcher matcher(m_table, KeyFields, KeyValues, count, Partial);
        for (int i = First; i <= Last; ++i) {
            TKVRDataRecord* r = Current();
            if (r && matcher.matches(r)) return r;
            Next();
        }
    } catch (...) {
    }
    // Reached both when nothing matched and when an exception ended the search, so the caller
    // cannot tell these apart.
    return nullptr;
}

TKVRLink::TKVRLink() : m_parent(std::make_unique<TKVRDataFields>()), m_child(std::make_unique<TKVRDataFields>()) {}
TKVRLink::~TKVRLink() = default;

void TKVRLink::SetParentFileName(const QString& FileName) {
    ParentFileName = FileName;
    ParentFileType = FileTypeOfName(FileName);
}

void TKVRLink::SetChildFileName(const QString& FileName) {
    ChildFileName = FileName;
    ChildFileType = FileTypeOfName(FileName);
}

// Joins the two tables into ResultTable: a child record comes out once for each matching parent,
// or once by itself when there is none. The result has the child's columns first, then the
// parent's. Key lists of different length throw ETableError. The source tables are affected too:
// they may be sorted, parent fields may be renamed and ParentKeys rewritten to suit.
void TKVRLink::Execute() {
    if (!ResultTable) return;
    KeyCount = KeyFieldCount(ParentKeys);
    if (KeyCount != KeyFieldCount(ChildKeys)) throw ETableError(kLinkCountMismatch);
    TKVRDataFields& parent = *m_parent;
    TKVRDataFields& child = *m_child;
    TKVRRecords& parentRecords = *parent.Records();
    TKVRRecords& childRecords = *child.Records();
    // The list built here has KeyCount + 1 entries, so the check passes for any non-empty key
    // list. With no keys it yields 0, and the join stops before either table is changed.
    if (CheckKeyValues(ParentKeys, keyValuesOf(child, childRecords.Current(), ChildKeys, KeyCount)) == 0) return;
    // Matching does not need this order, since parents are found through a hash index. The sort
    // decides the order in which children, and the parents sharing a key, appear in the result.
    if (Indexed && KeyCount <= 10) {
        parentRecords.Sort(std::vector<bool>(size_t(KeyCount), true), ParentKeys);
        childRecords.Sort(std::vector<bool>(size_t(KeyCount), true), ChildKeys);
    }
    childRecords.First();
    parentRecords.First();

    // The join is built in a table of its own and replaces the result table's
    // contents only when complete, so a failure leaves the layer's table intact.
    TKVRDataFields result(ResultTable->Owner());
    result.DefaultTextWidth = ResultTable->DefaultTextWidth;
    result.DefaultDecimals = ResultTable->DefaultDecimals;
    result.AssignFields(child);
    for (int k = 0; k < parent.FieldCount(); ++k) {
        TKVRDataField* pf = parent.Fields(k);
        const QString name = result.UniqueFieldName(pf->Name(), pf->Width());
        // The joined column keeps the parent column's type, width and decimals.
        TKVRDataField* joined = result.NewField();
        joined->Assign(*pf);
        joined->SetName(name);
        // If both tables have a field ID, the parent's gets a new name in the result. The parent
        // field must take that name too, because copiesOf pairs columns by name and would
        // otherwise write the parent's cells into the child's ID column. ParentKeys follows so
        // that the key can still be looked up.
        if (name != pf->Name()) {
            ParentKeys = replaceKeyName(ParentKeys, pf->Name(), name);
            pf->SetName(name);
        }
    }
    TKVRRecords& out = *result.Records();
    const auto& hooks = ShapeHooks();
    const int childCount = childRecords.RecordCount();
    if (OnProgress) OnProgress(this, TProgressStage::psStarting, 0, false, QRect(), QStringLiteral("Link"));

    // The parent records by key, each key's records in list order. Keys compare
    // as the key search does: text without regard to case, other values by
    // their text; a null value matches nothing.
    std::vector<TKVRDataField*> parentColumns, childColumns;
    // Has to come after the renaming above, as ParentKeys now holds the new names.
    for (int k = 0; k < KeyCount; ++k) {
        parentColumns.push_back(parent.FieldByName(KeyFieldName(k, ParentKeys)));
        childColumns.push_back(child.FieldByName(KeyFieldName(k, ChildKeys)));
    }
    // Builds the lookup text of a parent record; false means the record stays out of the index.
    auto parentKey = [&](TKVRDataRecord* r, QString& key) {
        key.clear();
        for (TKVRDataField* f : parentColumns) {
            if (!f) return false;
            const QString raw = r->GetRawValue(f->Index());
            if (f->FieldType() == ftString) {
                key += f->StringOf(raw).toCaseFolded();
            } else {
                const QVariant v = f->VariantOf(raw);
                if (VarIsNull(v)) return false;
                key += keyText(v).toCaseFolded();
            }
            // The separator ends each part, so the keys "ab", "c" and "a", "bc" do not run
            // together into the same text.
            key += QChar(0x1F);
        }
        return true;
    };
    // Must build its text in the same form as parentKey, or equal keys would miss each other. Here
    // a null in any key column, text included, means no match.
    auto childKey = [&](TKVRDataRecord* r, QString& key) {
        key.clear();
        for (TKVRDataField* f : childColumns) {
            if (!f) return false;
            const QVariant v = f->VariantOf(r->GetRawValue(f->Index()));
            if (VarIsNull(v)) return false;
            key += keyText(v).toCaseFolded();
            key += QChar(0x1F);
        }
        return true;
    };
    std::unordered_map<QString, std::vector<TKVRDataRecord*>> index;
    QString key;
    for (TKVRDataRecord* pr : parentRecords.ActiveList())
        if (parentKey(pr, key)) index[key].push_back(pr);
    // Children repeating the stored key cells find their parents without converting them again.
    std::unordered_map<std::string, const std::vector<TKVRDataRecord*>*> seen;
    // Stands in for a child without parents, so the pointers in seen can be followed without a
    // null test.
    static const std::vector<TKVRDataRecord*> none;
    std::string cells;

    // Each joined column's source: cells of the same type are copied as stored,
    // others converted through their text as a value copied into the column is.
    struct CellCopy {
        TKVRDataField* source;
        TKVRDataField* target;
        bool asStored;
    };
    // Pairs source and result columns once, before the record loop, so that no names are looked up
    // per cell. A field without a counterpart in the result is left out.
    auto copiesOf = [&result](TKVRDataFields& from) {
        std::vector<CellCopy> copies;
        for (int k = 0; k < from.FieldCount(); ++k) {
            TKVRDataField* sf = from.Fields(k);
            TKVRDataField* tf = result.FieldByName(sf->Name());
            if (tf) copies.push_back({sf, tf, sf->FieldType() == tf->FieldType()});
        }
        return copies;
    };
    const std::vector<CellCopy> childCopies = copiesOf(child), parentCopies = copiesOf(parent);
    auto copyCells = [&out](TKVRDataRecord* target, TKVRDataRecord* source, const std::vector<CellCopy>& copies) {
        for (const CellCopy& c : copies) {
            // Copying as stored also requires that the target record already has that cell;
            // otherwise the value goes through its text like one of a different type.
            if (c.asStored && c.target->Index() < target->CellCount()) {
                target->CopyCell(c.target->Index(), *source, c.source->Index());
                continue;
            }
            const QString raw = source->GetRawValue(c.source->Index());
            const QString text = c.source->StringOf(raw);
            const std::uint8_t t = c.target->FieldType();
            if (t == ftDate || t == ftTime || t == ftDateTime)
                c.target->SetVariantOf(target, text);
            else
                out.StoreValue(target, c.target, text);
        }
    };

    for (int c = 0; c < childCount; ++c) {
        childRecords.GoToRecord(c);
        TKVRDataRecord* cr = childRecords.GetRecord(c);
        cells.clear();
        // An unknown column adds just its separator here; childKey then fails for it, and the
        // child is treated as having no parent.
        for (TKVRDataField* f : childColumns) {
            if (f) cells.append(cr->CellBytes(f->Index()));
            cells.push_back('\x1f');
        }
        auto hit = seen.find(cells);
        if (hit == seen.end()) {
            const std::vector<TKVRDataRecord*>* matches = &none;
            if (childKey(cr, key))
                if (const auto it = index.find(key); it != index.end()) matches = &it->second;
            // Keeping a pointer into index is sound because the index is complete by now and an
            // unordered_map does not move its elements. Misses are remembered too, as a pointer to
            // none.
            hit = seen.emplace(cells, matches).first;
        }
        // Adds a shape record when the result has an owner layer and the hook can create shapes,
        // otherwise a plain one.
        auto append = [&] {
            if (result.Owner() && hooks.NewShape)
                out.AppendShapeRecord();
            else
                out.AppendRecord();
            // The cursor must stand on the new record for Current to return it.
            out.Last();
            return out.Current();
        };
        // A child without a parent keeps its record, the parent's columns empty.
        if (hit->second->empty()) {
            if (TKVRDataRecord* nr = append()) {
                copyCells(nr, cr, childCopies);
                nr->SetTextColor(cr->TextColor());
                // The geometry comes from the child; the parent supplies none. The test for two
                // different shapes avoids assigning a shape to itself.
                if (cr->Shape && nr->Shape && nr->Shape != cr->Shape && hooks.AssignGeometry)
                    hooks.AssignGeometry(nr->Shape, cr->Shape);
            }
        }
        // A child with three parents gives three records, each with its own copy of the child's
        // cells and geometry.
        for (TKVRDataRecord* pr : *hit->second) {
            TKVRDataRecord* nr = append();
            if (!nr) continue;
            copyCells(nr, cr, childCopies);
            copyCells(nr, pr, parentCopies);
            // The record's text colour is the last source's, as copying record by record gives.
            nr->SetTextColor(cr->Shape ? pr->TextColor() : cr->TextColor());
            if (cr->Shape && nr->Shape && nr->Shape != cr->Shape && hooks.AssignGeometry)
                hooks.AssignGeometry(nr->Shape, cr->Shape);
            // Runs last, when both the cells and the geometry of the new record are in place.
            if (nr->Shape && hooks.ReloadCoordinates) hooks.ReloadCoordinates(nr->Shape);
        }
        if (OnProgress)
            OnProgress(this, TProgressStage::psRunning, ProgressPercent(c + 1, childCount), false, QRect(),
                       QStringLiteral("Link"));
    }
    childRecords.First();
    parentRecords.First();
    // Up to this point ResultTable has only been read. Executed is set just after it, so an early
    // return or an exception leaves that flag as it was.
    ResultTable->TakeContentsFrom(result);
    Executed = true;
    if (OnProgress) OnProgress(this, TProgressStage::psEnding, 100, false, QRect(), QString());
}
