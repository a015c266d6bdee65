#pragma once
// The pictures of the eight overlay types of "Overlaping Shapes": two
// overlapping shapes, the base on the left and the other layer's shape on the
// right, with the part the type keeps shaded.
#include <QPixmap>
#include <QSize>

#include <vector>

// Logical size of one picture.
QSize OverlapPictureSize();
// One picture per overlay type, in type order (Intersect, Inclusive,
// Exclusive, Containing, Verticies, Merge, Overlap, Union), drawn for the
// given device pixel ratio.
std::vector<QPixmap> OverlapPictures(qreal devicePixelRatio = 1.0);
