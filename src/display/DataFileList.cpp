/*
 * Keeps three parallel lists under one index, since only AddLayer and ClearLayers change their
 * lengths. GetItem and LastLayer also move the current layer, while NameObject leaves it alone.
 */
#include "display/DataFileList.h"

#include "model/GISShapeList.h"

void TDataFileList::SetCapacity(int value) {
    if (value < 0) return;
    m_layers.reserve(std::size_t(value));
    // Read back because reserve never shrinks and may grant more than asked.
    m_capacity = int(m_layers.capacity());
    if (value >= m_names.size()) {
        m_names.reserve(value);
        m_nameObjects.reserve(std::size_t(value));
    }
}

TKVRShapeList* TDataFileList::GetItem(int i) {
    // A bad index leaves the current layer unchanged.
    if (i < 0 || i >= Count()) return nullptr;
    m_current = m_layers[std::size_t(i)];
    m_currentIndex = i;
    return m_current;
}

int TDataFileList::AddLayer(TKVRShapeList* layer) {
    m_layers.push_back(layer);
    m_capacity = int(m_layers.capacity());
    // A null layer still takes an empty name, keeping the indexes aligned.
    m_names.append(layer ? NameWithoutFolder(layer->FileName) : QString());
    m_nameObjects.push_back(layer);
    LastLayer();
    return Count() - 1;
}

void TDataFileList::ClearLayers() {
    m_layers.clear();
    m_names.clear();
    m_nameObjects.clear();
    m_current = nullptr;
    m_currentIndex = -1;
}

TKVRShapeList* TDataFileList::LastLayer() {
    m_current = m_layers.empty() ? nullptr : m_layers.back();
    m_currentIndex = Count() - 1;
    return m_current;
}

TKVRShapeList* TDataFileList::NameObject(int i) const {
    return i >= 0 && i < int(m_nameObjects.size()) ? m_nameObjects[std::size_t(i)] : nullptr;
}

QString TDataFileList::NameWithoutFolder(const QString& path) {
    // Without a separator both searches give -1, so the whole path is kept; "a/b\c.shp" cuts at 3,
    // giving "c.shp".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}
