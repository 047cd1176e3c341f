#pragma once
// The entry into PaddleOCR recognition: loads the process-wide detector/recogniser pair from the
// model folder chosen in the settings and recognises batches of frames (find the text boxes, cut
// them out, read each one, map the boxes back to whole-frame coordinates). It also carries the
// system text recognition bridge, so a job reaches both OCR engines through one object.
//
// The model pair is held through shared ownership: a strategy (and a recognition in progress) keeps
// the pair it uses alive; the process-wide pair lives with the holder that the process's recognition
// resources install (ocr/paddle_models.h). del_PPOCR_instance only drops the process-wide reference,
// and a strategy whose pair was released loads again before its next recognition. Destroying a
// strategy never releases the pair others use.
//
// One strategy may recognise on several threads at once (a run's recognition threads all use the
// job's strategy): each call takes the pair it uses under the strategy's mutex and then runs on its
// own, the models allowing concurrent runs. Runs of different jobs are serialised by the recognition
// lock.

#include "ocr/apple_vision_ocr.h"
#include "ocr/paddle_models.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

struct InferenceImage;
class TextDetector;
class TextRecognizer;

class PPOCR_onnx_strategy : public QObject
{
    Q_OBJECT
public:
    explicit PPOCR_onnx_strategy(QObject *parent = nullptr);
    ~PPOCR_onnx_strategy() override;

    // Uses the process-wide pair when there is one; otherwise loads it from the model folder of the
    // settings and publishes it when both models loaded and all four files exist. Returns loaded.
    bool loadModel();
    // Lets go of the pair this strategy holds (the next recognition takes the current one).
    void dropPair();
    void checkModelFiles();
    // Drops the process-wide pair (strategies and runs that hold it keep it until they let go).
    static bool del_PPOCR_instance();

    // The model folder a setting value names: the built-in folders for the two "isSystemModel"
    // values (and for an empty value), otherwise the value itself.
    static QString resolveModelFolder(const QString &settingValue);

    // Texts and boxes (whole-frame coordinates) per image; entry i belongs to image i. A failure
    // (models not loadable, a runtime error) leaves the entries empty and says why in error (and in
    // lastError()); error is empty after a recognition that ran. Safe to call from several threads.
    void recognizeBatch(const std::vector<InferenceImage *> &images, QList<QStringList> &texts,
                        QList<QList<QRect>> &boxes, QString *error = nullptr);
    // The steps of recognizeBatch for one record, for a run that decides between them (one that
    // reuses the readings of frames whose text has not changed). detectBoxes: the boxes the detector
    // finds in the record's buffer, top to bottom. readBoxes: the reading of each of those boxes, in
    // their order (empty where nothing was read); linePictures, when given, are the boxes' line
    // pictures as linePicture makes them (without CoreML), made already by the caller. Both false
    // with the reason in failure; safe to call from several threads.
    bool detectBoxes(InferenceImage *image, std::vector<QRect> *boxes, QString *failure);
    bool readBoxes(InferenceImage *image, const std::vector<QRect> &boxes, std::vector<QString> *readings,
                   QString *failure, const std::vector<QImage> *linePictures = nullptr);
    // A frame's texts and boxes (whole-frame coordinates), as recognizeBatch gives them, from the
    // readings of boxes of the record's buffer: boxes read as blank are left out.
    static void collectReadings(const InferenceImage &image, const std::vector<QRect> &boxes,
                                const std::vector<QString> &readings, QStringList *texts, QList<QRect> *frameBoxes);
    // One picture: lines of boxes (in the picture's coordinates) joined into line texts.
    void recognize(const QImage &image, QStringList &lines, QList<QRect> &boxes);
    QStringList recognizeLines(const QImage &image);

    void setAppleOCRLanguages(const QStringList &codes);
    void appleOCRRecognize(const QImage &image, QStringList &texts, QList<QRect> &boxes);
    QStringList appleOCRRecognizeLines(const QImage &image);
    void appleOCRRecognizeBatch(const std::vector<InferenceImage *> &images, QList<QStringList> &texts,
                                QList<QList<QRect>> &boxes, QStringList *errors = nullptr);
    // Starts the system text recognition for the languages set; false with the reason when it cannot.
    bool startAppleOCR(QString *error);

    // The detector and the recogniser this strategy uses (null while not loaded).
    std::shared_ptr<TextDetector> textDetector() const;
    std::shared_ptr<TextRecognizer> textRecognizer() const;
    // The process-wide pair (null while none is published).
    static std::shared_ptr<TextDetector> sharedTextDetector();
    static std::shared_ptr<TextRecognizer> sharedTextRecognizer();

    // Width of the recogniser input for a crop of the given size: scaled into 960 x 48 keeping its
    // aspect ratio, cut down to a multiple of 32.
    static int recognitionCropWidth(const QSize &cropSize, bool coreML);
    // Size of the picture of a line crop for the recogniser: 48 pixels high with the crop's aspect
    // ratio (the recogniser pads its width to a multiple of 32); a line wider than 960 pixels at that
    // height is scaled into 960 x 48.
    static QSize recognitionCropSize(const QSize &cropSize);
    // The picture of a box (the record's buffer coordinates) that the recogniser reads, before
    // padding: from the full-resolution picture where the record has one (the detector's scaled-down
    // copy would lose the strokes of small text), scaled straight to the recogniser's height;
    // without one from the record itself. Null when the box is too narrow to hold a character.
    static QImage linePicture(const InferenceImage &image, const QRect &box, bool coreML = false);
    // A line crop as the recogniser reads it: its width padded to a multiple of 32 (at most 960)
    // with neutral grey. The recogniser would pad with black, and a black strip right after the
    // last letter reads as a full stop.
    static QImage recognitionLine(const QImage &crop);

    // The pair in use; changed only under the strategy's mutex (loadModel, dropPair, and a
    // recognition that finds its pair released). Other threads read it through textDetector().
    std::shared_ptr<TextRecognizer> rec;
    std::shared_ptr<TextDetector> det;
    QSettings settings;
    QString recNameKey;
    QString detNameKey;
    QString clsNameKey;
    bool loaded = false;
    QString errorText;
    QString recPath;
    QString detPath;
    QString clsPath;
    QString keysPath;
    AppleVisionOCR appleOCR;

    // Why the last recognition of this strategy gave nothing; empty otherwise. A strategy used from
    // several threads at once gets the outcome of each call through the call's error argument.
    QString lastError() const;

private:
    // The four model file paths from the model-folder setting.
    void setModelPaths(const QSettings &settings);
    // Loads the pair of the settings' model folder (steps of loadModel after the reuse).
    PaddleModelPair loadFromDisk(bool *publish);
    void recognizeBatchChecked(const std::vector<InferenceImage *> &images, QList<QStringList> &texts,
                               QList<QList<QRect>> &boxes, QString *failure);
    bool loadModelLocked();
    // The pair a recognition uses: the current one, loaded again when it was released or replaced.
    // Empty with the reason in failure when none can be had.
    PaddleModelPair currentPair(QString *failure);
    void setLastError(const QString &error);

    mutable std::mutex m_mutex; // rec, det, loaded, errorText, the paths and m_lastError during calls
    QString m_lastError;
};

// Maps a rectangle found in a copy of image scaled into w x h (keeping the aspect ratio) back to the
// picture's own pixels.
QRect mapRectFromScaled(const QRect &r, const QImage &image, int w, int h);
QList<QRect> mapRectsFromScaled(const QList<QRect> &rects, const QImage &image, int w, int h);

bool boxTopLess(const QRect &a, const QRect &b);
bool boxLeftLess(const QRect &a, const QRect &b);
