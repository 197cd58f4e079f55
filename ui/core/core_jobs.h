// The jobs of the window core that browsing makes (the others are made by their commands in
// jobs_files.cpp and jobs_image.cpp).
#pragma once

#include "ui/core/window_job.h"

#include <memory>
#include <string>

class CIsoOperations;

// Lists a directory of the open image.
std::unique_ptr<CWindowJob> MakeListJob(const std::string& a_strDir);
// Counts the open image's blocks and free space (the information box's figures).
std::unique_ptr<CWindowJob> MakeSpaceJob();
// Opens an image in an operations object of its own, as a UMD image or, when it is none, as a
// generic one, and lists its root; only then does it take the place of the window's image
// (a_window gives the texts in use). A failed open leaves the open image as it was.
std::unique_ptr<CWindowJob> MakeOpenJob(const CIsoOperations& a_window,
                                        const std::u16string& a_strPath, bool a_bWrite);
