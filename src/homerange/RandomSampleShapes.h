#pragma once
// Random samples of the shapes of a layer: samples of a size, repeated, for a
// range of sizes, drawn from all visible shapes or by strata (a percentage per
// value of a strata column). Each sample is a new layer of copies of the drawn
// shapes, handed to OnSample, which keeps it by giving it a parent layer.
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TKVRShapeList;
class TKVRShapeObject;

// Answers to the strata warning.
enum TStrataAnswer : int { saNone = 0, saAbort = 1, saIgnore = 2, saAll = 3 };

class TCustomRandomSample {
public:
    virtual ~TCustomRandomSample() = default;
    bool WithoutReplacement = true;
    int SampleSize = 1;
    int RangeStep = 1;
    bool Stratified = false;
    int RepeatCount = 0;
    // Raised to SampleSize when smaller.
    int RangeEnd();
    void SetRangeEnd(int v) { m_rangeEnd = v; }
    // The sizes a run draws: s, s + step, ... below the end (s alone when the
    // range is shorter than a step). Empty for a step of 0 or less with a range.
    std::vector<int> Sizes();

protected:
    int m_rangeEnd = 1;
};

class TRandomSampleShapes : public TCustomRandomSample {
public:
    // (sampler, source layer, sample layer)
    std::function<void(TRandomSampleShapes*, TKVRShapeList*, TKVRShapeList*)> OnSample;
    // (sampler, source layer, 0)
    std::function<void(TRandomSampleShapes*, TKVRShapeList*, int)> OnSizeDone;
    // The strata warning (its text); unset answers Ignore.
    std::function<int(const QString& text)> OnStrataQuestion;
    int LastAnswer = saNone;
    // The strata column; empty: the layer's strata settings name it.
    QString StrataColumn;

    // Every sample of every size; false (nothing drawn) for a step of 0 or less.
    bool Run(TKVRShapeList* layer);
    void SampleRepeats(TKVRShapeList* layer);
    bool Draw(TKVRShapeList* layer, TKVRShapeList* sample, int count, std::vector<TKVRShapeObject*>& candidates);
    bool SimpleDraw(TKVRShapeList* layer, TKVRShapeList* sample);
    bool StratifiedDraw(TKVRShapeList* layer, TKVRShapeList* sample);
};
