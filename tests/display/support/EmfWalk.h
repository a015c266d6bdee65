#pragma once
// Walks the records of an enhanced metafile, each checked by libUEMF, and
// counts them by kind: what a reader of the file would meet.
#include <QByteArray>

#include <cstdint>
#include <initializer_list>
#include <map>

extern "C" {
#include <uemf.h>
#include <uemf_safe.h>
}

struct EmfWalk {
    bool Ok = false;  // every record sound and the last one EOF, ending the data
    U_RECTL Frame{};
    std::map<uint32_t, int> Kinds;
    int Records = 0;
    int Count(std::initializer_list<uint32_t> kinds) const {
        int n = 0;
        for (uint32_t k : kinds) n += Kinds.count(k) ? Kinds.at(k) : 0;
        return n;
    }
};

inline EmfWalk Walk(const QByteArray& data) {
    EmfWalk walk;
    std::size_t offset = 0;
    while (offset + 8 <= std::size_t(data.size())) {
        const char* record = data.constData() + offset;
        const auto* head = reinterpret_cast<const U_EMR*>(record);
        if (head->nSize < 8 || offset + head->nSize > std::size_t(data.size())) return walk;
        if (!U_emf_record_safe(record)) return walk;
        if (head->iType == U_EMR_HEADER) walk.Frame = reinterpret_cast<const U_EMRHEADER*>(record)->rclFrame;
        ++walk.Kinds[head->iType];
        ++walk.Records;
        offset += head->nSize;
        if (head->iType == U_EMR_EOF) {
            walk.Ok = offset == std::size_t(data.size());
            return walk;
        }
    }
    return walk;
}
