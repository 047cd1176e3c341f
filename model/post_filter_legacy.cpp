// The older post-filter: groups of alike neighbouring frames, each given its most frequent lines.

#include "model/post_filter.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace PostFilter {

namespace {

// Likeness in double precision; two empty texts give "not a number", which is never below 0.7.
double legacySimilarity(const QByteArray &a, const QByteArray &b)
{
    const qsizetype longer = std::max(a.size(), b.size());
    if (longer == 0)
        return std::numeric_limits<double>::quiet_NaN();
    if (a == b)
        return 1.0;
    return double(lcsLength(a, b)) / double(longer);
}

struct Range
{
    int first;
    int last;
};

} // namespace

QList<My_sub_ok> processText(QList<My_sub> frames)
{
    // Step 1: order by time.
    std::stable_sort(frames.begin(), frames.end(), [](const My_sub &a, const My_sub &b) { return a.time < b.time; });
    const QList<My_sub> &F = frames;
    const int n = int(F.size());

    std::vector<QByteArray> plain(static_cast<size_t>(n)), trimmed(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const QString joined = F.at(i).text_list.join(QString());
        plain[size_t(i)] = joined.toUtf8();
        trimmed[size_t(i)] = joined.trimmed().toUtf8();
    }

    // Step 2: groups of alike neighbours. The group being filled is always a run of consecutive
    // frames, so it is kept as an index range.
    std::vector<Range> groups;
    int cFirst = 0, cLast = -1;   // C = F[cFirst..cLast], empty when cLast < cFirst
    bool P = false;
    for (int i = 0; i < n; ++i) {
        bool N;
        if (i == 0) {
            N = true;
        } else {
            if (cLast < cFirst)
                cFirst = i - 1;
            cLast = i - 1;
            const double s = legacySimilarity(plain[size_t(i - 1)], plain[size_t(i)]);
            bool closed = false;
            if (s < 0.7) {
                if (P) {
                    groups.push_back({cFirst, cLast});
                    cFirst = i;
                    cLast = i - 1;
                    N = false;
                    closed = true;
                } else {
                    N = false;
                }
            } else {
                if (!P) {
                    cFirst = i;
                    cLast = i - 1;
                }
                N = true;
            }
            if (!closed && i == n - 1) {
                if (cLast >= cFirst)
                    groups.push_back({cFirst, cLast});
                else
                    groups.push_back({i, i - 1});
                N = false;
            }
        }
        P = N;
    }

    // How far a frame's text reaches backwards and forwards through alike trimmed neighbours.
    auto alikeTrimmed = [&](int a, int b) {
        if (trimmed[size_t(a)].isEmpty() && trimmed[size_t(b)].isEmpty())
            return false;
        return legacySimilarity(trimmed[size_t(a)], trimmed[size_t(b)]) > 0.7;
    };
    std::vector<int> reachBack(static_cast<size_t>(n)), reachAhead(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        reachBack[size_t(k)] = (k > 0 && alikeTrimmed(k, k - 1)) ? reachBack[size_t(k - 1)] : k;
    for (int k = n - 1; k >= 0; --k)
        reachAhead[size_t(k)] = (k < n - 2 && alikeTrimmed(k, k + 1)) ? reachAhead[size_t(k + 1)] : k;

    // The first frame of F with this time and these lines.
    QHash<qint64, QList<int>> byTime;
    for (int i = 0; i < n; ++i)
        byTime[F.at(i).time].append(i);
    auto findFrame = [&](const My_sub &sub) {
        const auto it = byTime.constFind(sub.time);
        if (it != byTime.cend())
            for (int idx : it.value())
                if (F.at(idx).text_list == sub.text_list)
                    return idx;
        return -1;
    };

    // Step 3: one block per group.
    QList<My_sub_ok> blocks;
    for (const Range &g : groups) {
        const int size = g.last - g.first + 1;
        if (size < 2)
            continue;
        QString all;
        for (int i = g.first; i <= g.last; ++i)
            all += F.at(i).text_list.join(QString());
        if (all.isEmpty()) {
            qDebug() << "判断为空";
            continue;
        }
        QHash<QStringList, int> counts;
        for (int i = g.first; i <= g.last; ++i)
            ++counts[F.at(i).text_list];
        QStringList lines = F.at(g.first).text_list;
        int linesCount = counts.value(lines);
        for (int i = g.first + 1; i <= g.last; ++i) {
            const int c = counts.value(F.at(i).text_list);
            if (c > linesCount) {
                lines = F.at(i).text_list;
                linesCount = c;
            }
        }

        qint64 start = F.at(g.first).time;
        int k = findFrame(F.at(g.first));
        if (k >= 0) {
            k = reachBack[size_t(k)];
            start = F.at(k).time;
            qDebug() << "当前:" << F.at(k);
            if (k > 0)
                qDebug() << "前一个:" << F.at(k - 1);
        }
        qint64 end = F.at(g.last).time;
        k = findFrame(F.at(g.last));
        if (k >= 0) {
            k = reachAhead[size_t(k)];
            end = k > 0 ? 2 * F.at(k).time - F.at(k - 1).time : F.at(0).time;
            qDebug() << "当前:" << F.at(k);
            if (k + 1 < n)
                qDebug() << "后一个:" << F.at(k + 1);
        }

        QString text;
        for (const QString &line : lines)
            text += line + QLatin1Char('\n');
        text = text.trimmed();
        blocks.append(My_sub_ok(start, end, text, F.mid(g.first, size)));
    }

    // Step 4: equal neighbours that nearly touch become one block.
    QList<My_sub_ok> merged;
    for (My_sub_ok &b : blocks) {
        if (!merged.isEmpty() && merged.last().text == b.text && b.intime - merged.last().outtime <= 699) {
            qDebug() << "删除下一个元素,一样" << merged.last() << b;
            merged.last().outtime = b.outtime;
            continue;
        }
        merged.append(std::move(b));
    }

    // Step 5: clip each block to its successor; drop blocks without time or text. The last block
    // is kept as it is.
    QList<My_sub_ok> result;
    for (int i = 0; i < merged.size(); ++i) {
        My_sub_ok &b = merged[i];
        if (i + 1 < merged.size()) {
            const My_sub_ok &next = merged.at(i + 1);
            if (b.outtime > next.intime)
                b.outtime = next.intime;
            if (b.intime >= b.outtime || b.text.trimmed().isEmpty()) {
                qDebug() << "删除元素,时间有问题一样" << (result.isEmpty() ? My_sub_ok() : result.last()) << b
                         << next;
                continue;
            }
        }
        result.append(b);
    }
    return result;
}

} // namespace PostFilter
