#pragma once
// The merge page as one record, as the single-file pages (PageRecord.h) and the list rows
// (ListRow.h) are: the list its launches read, and the running merge's state. The merge job writes
// the running state from its input before its pool starts, and the pool's workers read it; only one
// page job runs at a time. The main window holds the record for its lifetime.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "editor/mainwnd/EditingRecords.h"
#include "media/FailureCause.h"
#include "media/JobStop.h"
#include "media/MediaProbe.h"

class MergeListView;

struct MergePage {
    explicit MergePage(int workers) : m_nMergeWorkerCount(workers) {}
    MergePage(const MergePage&) = delete;
    MergePage& operator=(const MergePage&) = delete;

    // The list a launch copies into its job's input; null: the page's own list "VideoMergeL"
    // (tests put their own view in place).
    MergeListView* m_pMergeList { nullptr };

    std::shared_ptr<MergeListView> m_mergeInputs;  // the running merge's rows, from its launch
    JobStop m_mergeStop;                            // the running merge's stop
    int m_nMergeWorkerCount;
    std::chrono::milliseconds m_mergeTotal { 0 };  // all rows together: clips under a second count
    int m_nMergeSizeAgreement { 2 };
    uint8_t m_bMergeSameFormat { 0 };
    MediaFileInfo m_mergeSettings;  // the running merge's settings, for its strategies and pool
    std::vector<StreamEnds> m_mergeRowStreams;  // each row's file, measured once by the running merge
    int m_nMergeNextRow { 0 };  // guarded by m_csMergeLock
    // Why the last failed run of the running merge failed, or the first cause of the drive one met:
    // no further strategy or conversion runs once there is one. Guarded by m_csMergeLock.
    RunFailure m_mergeFailure;
    std::mutex m_csMergeLock;
};
