// Running a program under test with the fault shim preloaded (tests/support/fault_shim.c).
#pragma once

#include <string>
#include <vector>

struct FaultCounts
{
    long m_nWrites = 0;
    long m_nFsyncs = 0;
    long m_nCloses = 0;
    long m_nTruncates = 0; // ftruncate calls
};

struct FaultRun
{
    int m_nStatus = -1; // exit status, -1 when killed by a signal
    bool m_bKilled = false;
    std::string m_strOut; // standard output and standard error
};

// Runs a_argv with the shim loaded and ZUNA_FAULT set to a_strFault ("" for none); with
// a_pCounts, the calls the run made are counted.
FaultRun RunWithFault(const std::vector<std::string>& a_argv, const std::string& a_strFault,
                      FaultCounts* a_pCounts = nullptr);
