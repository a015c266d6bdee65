// The overlay engine and strata settings a layer owns, made on first use.
#include "model/GISShapeList.h"
#include "model/ShapeColors.h"
#include "model/ShapeOverlap.h"
#include "model/ShapeStrata.h"

struct TLayerGeometryState {
    std::unique_ptr<TKVRShapeOverlap> Overlap;
    std::unique_ptr<TKVRStrataVars> Strata;
};

// Deleting happens here, where the struct is complete, so code that sees only its name can still
// own the pointer.
void TLayerGeometryStateDeleter::operator()(TLayerGeometryState* state) const { delete state; }

TKVRShapeOverlap& TKVRShapeList::Overlap() {
    if (!m_geometry) m_geometry.reset(new TLayerGeometryState);
    if (!m_geometry->Overlap) m_geometry->Overlap = std::make_unique<TKVRShapeOverlap>(this);
    return *m_geometry->Overlap;
}

TKVRStrataVars& TKVRShapeList::Strata() {
    if (!m_geometry) m_geometry.reset(new TLayerGeometryState);
    if (!m_geometry->Strata) {
        m_geometry->Strata = std::make_unique<TKVRStrataVars>(this);
        // StrataColours borrows the colours held inside the strata object. It is set once, when
        // that object is made, and must not be used after it.
        StrataColours = &m_geometry->Strata->Colours();
    }
    return *m_geometry->Strata;
}
