#pragma once
// The layers of one analysis run, in the order added, with their file names
// without folder. It never owns or frees a layer.
#include <QString>
#include <QStringList>

#include <vector>

class TKVRShapeList;

class TDataFileList {
public:
    TDataFileList() = default;

    int Count() const { return int(m_layers.size()); }
    int Capacity() const { return m_capacity; }
    // Reserves room in the layer list, and in the name list when the value is
    // not below its count.
    void SetCapacity(int value);
    // Layer i, which becomes the current layer; nil out of range.
    TKVRShapeList* GetItem(int i);
    // Appends the layer and its file name without folder; the layer becomes
    // current. Returns its index.
    int AddLayer(TKVRShapeList* layer);
    // Empties the list: no current layer.
    void ClearLayers();
    // The last layer (nil for an empty list), made current.
    TKVRShapeList* LastLayer();
    TKVRShapeList* CurrentLayer() const { return m_current; }
    int CurrentIndex() const { return m_currentIndex; }
    // One name per added layer; NameObject(i) is its layer.
    const QStringList& Names() const { return m_names; }
    TKVRShapeList* NameObject(int i) const;
    const std::vector<TKVRShapeList*>& Layers() const { return m_layers; }

    // A path's file name without its folder, for "/" and "\" separators alike.
    static QString NameWithoutFolder(const QString& path);

private:
    std::vector<TKVRShapeList*> m_layers;
    QStringList m_names;
    std::vector<TKVRShapeList*> m_nameObjects;
    TKVRShapeList* m_current = nullptr;
    int m_currentIndex = -1;
    int m_capacity = 0;
};
