#pragma once
#include <cstdint>
#include <string>
#include <sys/types.h>

// Where the updater fetches from, whom it trusts and how long it waits. The shipped program has
// these built in: its own host, the system's CA store, and the limits and waits below. Only the
// test build of the updater (compiled with QUILL_UPDATER_TEST_HOOKS) reads overrides from the
// environment, so that tests can point it at a server on 127.0.0.1 with a CA they made.
struct TransferLimits {
    long connectSeconds;          // the connection, TLS handshake included, is made within this
    long documentSeconds;         // the update-information document arrives whole within this
    long lowSpeedBytesPerSecond;  // a transfer slower than this ...
    long lowSpeedSeconds;         // ... for this long is ended
    int64_t maxDocumentBytes;     // the update-information document
    int64_t maxDownloadBytes;     // the update file, as announced and as received
    int64_t maxUnpackedBytes;     // everything an update archive unpacks to
};

// For tests of an apply that is killed: stop this process with signal once the commit has made
// its step-th change to the installation. Step 0 (the shipped program): never.
struct CommitStop {
    int step;
    int signal;
};

// The wait between a complete download and its apply in silent mode: 3 s.
unsigned SilentApplyDelayMs();

std::string UpdateHost();
// Empty: the system's CA store.
std::string UpdateCaFile();
TransferLimits GetTransferLimits();
CommitStop GetCommitStop();
// For tests of the commit where the file system cannot exchange two names: the test build can be
// asked to work as there. The shipped program: never.
bool NameExchangeRefused();
// The user whose files the updater takes as its own (its lock, its commit record): the process's
// real user. The test build can be given another one, so that a test run by any user can show a
// file of another user refused.
uid_t UpdaterUserId();
