#pragma once
// Workspace files (.wsp): one line per layer, bottom layer of the drawing order
// first, each line the items File, Caption, Show, PenStyle, PenColor,
// BrushStyle, BrushColor and Mark as name=value.
//
// Lines are written joined by commas; a line whose values hold a comma is
// joined by tabs instead (readers split a line holding a tab at tabs only).
// Files are Windows-1252 unless a text needs characters it lacks; they are then
// UTF-8, which the reader tries first.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class TKVRGISObject;

struct TWorkspaceEntry {
    QString File;
    QString Caption;
    int LineNumber = 0; // 1-based line of the file it was read from
    std::optional<bool> Show;
    std::optional<int> PenStyle;
    std::optional<std::uint32_t> PenColor;
    std::optional<int> BrushStyle;
    std::optional<std::uint32_t> BrushColor;
    std::optional<int> Mark;
};

// The workspace line of a layer (all eight items). Empty, with Error naming the
// layer, when a value holds a tab or a line break, which no line can carry.
QString WorkspaceLine(const TKVRGISObject& layer, QString* Error = nullptr);
QString WorkspaceLine(const TWorkspaceEntry& entry, QString* Error = nullptr);

// The shapefile a layer is saved as in a workspace's Folder: Folder + its file
// name without folder (its name when it has no file name), stripped of a data
// file extension and of path characters, + ".shp"; made unique among UsedNames
// (compared without regard to case), to which it is added.
QString WorkspaceLayerFileName(const TKVRGISObject& layer, const QString& Folder, QStringList& UsedNames);

// Writes the lines through a temporary file; false with Error when not written.
bool WriteWorkspaceFile(const QString& FileName, const QStringList& Lines, QString& Error);

enum class TWorkspaceLineResult { Empty, Entry, Bad };
// Parses one line. A line holding a tab is split at tabs only, others at the
// first of comma, semicolon and blank that occurs; a piece that does not start
// with a known item name belongs to the item before it (paths with commas or
// blanks). Missing items stay unset. Bad, with Error, when a number is not an
// integer.
TWorkspaceLineResult ParseWorkspaceLine(const QString& Line, TWorkspaceEntry& Entry, QString& Error);

// Reads a workspace file. Bad lines are reported in Errors ("<file>, line n: ...")
// and skipped; a relative "File" is resolved against the workspace's folder.
// False with Errors when the file cannot be read or is not a text file.
bool ReadWorkspaceFile(const QString& FileName, std::vector<TWorkspaceEntry>& Entries, QStringList& Errors);

// Gives the layer the entry's caption (or its file's name), visibility and
// styles exactly as saved; items the entry lacks keep the layer's own, except
// that a line without a brush style leaves the brush clear when FillShapes is
// off, as a freshly opened layer is.
void ApplyWorkspaceEntry(TKVRGISObject& layer, const TWorkspaceEntry& entry, bool FillShapes);
