// Post-filter variant that judges text lines by the position and height of their boxes.

#include "model/post_filter.h"
#include "model/text_similarity.h"

#include <QHash>

#include <cmath>

namespace PostFilter {

namespace {

// QRect's right() is the last pixel inside the box, hence the + 1: a box from 100 to 199 is 100
// wide and centred at 150.
int centreOf(const QRect &r) { return r.left() + (r.right() - r.left() + 1) / 2; }
int heightOf(const QRect &r) { return r.bottom() - r.top() + 1; }

} // namespace

QList<My_sub_ok> positionFilter(const QList<My_sub_ok> &blocks, int frameWidth)
{
    // Only the very first frame is probed. Its boxes guarantee that both counts below hold at
    // least one entry; later frames without boxes simply add nothing.
    if (blocks.isEmpty() || blocks.first().list.isEmpty() || blocks.first().list.first().rect_list.isEmpty()) {
        qDebug() << "错误！没有形状信息！不能过滤";
        return blocks;
    }

    // Counted per box and frame, so a line weighs more the more frames it appears in.
    QHash<int, int> heights, centres;
    for (const My_sub_ok &block : blocks)
        for (const My_sub &frame : block.list)
            for (const QRect &box : frame.rect_list) {
                ++heights[heightOf(box)];
                ++centres[centreOf(box)];
            }
    const int H = smallestMostFrequent(heights);
    const int X = smallestMostFrequent(centres);
    qDebug() << "随机样本" << H;
    qDebug() << "随机样本 中心" << X;

    // With H = 40 the spread is 24, so heights from 16 to 64 pass.
    const int spread = int(std::floor(0.6f * float(H)));
    const int minH = H - spread;
    const int maxH = H + spread;
    // A width of 1920 allows 192 pixels either side of X; a width of 100 would give 10, under the
    // minimum of 11, and gets 20 instead.
    int T = int(std::floor(0.1f * float(frameWidth)));
    if (T < 11)
        T = 20;

    QList<My_sub_ok> kept;
    for (const My_sub_ok &block : blocks) {
        const QString text = block.text.trimmed();
        const My_sub *match = nullptr;
        // The first frame whose joined lines equal the block's text lends its boxes to the whole
        // block. When none does, no box can be tied to a line and the block is kept unjudged.
        for (const My_sub &frame : block.list) {
            if (frame.text_list.join(QLatin1Char('\n')).trimmed() == text) {
                match = &frame;
                break;
            }
        }
        My_sub_ok b = block;
        b.text = text;
        if (!match) {
            kept << b;
            continue;
        }
        QString lines;
        bool bad = false;
        for (int i = 0; i < match->rect_list.size(); ++i) {
            const QRect &box = match->rect_list.at(i);
            const int c = centreOf(box);
            const int h = heightOf(box);
            if (c >= X - T && c <= X + T && h >= minH && h <= maxH) {
                // Lines and boxes pair by index; a box without a line adds only a line break,
                // which the trim below removes at the ends.
                lines += (i < match->text_list.size() ? match->text_list.at(i) : QString()) + QLatin1Char('\n');
            } else {
                bad = true;
                qDebug() << "有问题" << box << (i < match->text_list.size() ? match->text_list.at(i) : QString());
            }
        }
        if (!bad) {
            kept << b;
            continue;
        }
        const QString corrected = lines.trimmed();
        if (corrected.isEmpty()) {
            qDebug() << "删除有问题" << text;
            continue;
        }
        qDebug() << "有问题纠正" << text << corrected;
        b.text = corrected;
        kept << b;
    }

    QList<My_sub_ok> result;
    for (My_sub_ok &b : kept) {
        // Runs after the correction, so blocks that became equal by losing a stray line merge too.
        // Overlapping blocks give a negative gap and also pass.
        if (!result.isEmpty() && result.last().text == b.text && b.intime - result.last().outtime <= 499) {
            qDebug() << "内容一样要合并" << result.last().text;
            result.last().outtime = b.outtime;
            result.last().list += b.list;
            continue;
        }
        result << b;
    }
    for (const My_sub_ok &b : result)
        qDebug() << b;
    qDebug() << "字幕过滤测试结束";
    return result;
}

} // namespace PostFilter
