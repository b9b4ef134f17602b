#pragma once
// Pictures made ready off the interface thread, since a large one takes seconds and gigabytes:
// images made into one PDF, and pictures decoded for image marks. Each job checks the memory
// free when it starts and refuses, with a text saying so, what would not fit. It reports
// through the message queue, unless it was stopped first (the program ending).

#include <stop_token>
#include <string>
#include <vector>

#include "platform/worker_threads.hpp"
#include "pdf/bytes.hpp"
#include "pdf/images_to_pdf.hpp"
#include "platform/message_queue.hpp"

namespace qv {

// Posts one ImagesConverted: the PDF of `images`, or why there is none.
void convert_images_job(std::vector<ImageFile> images, std::string pdf_name, std::stop_token stop = {});

// Posts one ImageDecoded per picture, in order, each with `place`: the picture as it is meant to
// be seen, with its preview, or why it could not be read.
void decode_images_job(std::vector<Bytes> pictures, ImageMarkPlace place, std::stop_token stop = {});

// Start the jobs on a thread of `workers`. When no thread can be started, the failure is
// reported the same way.
void spawn_image_conversion_job(WorkerThreads& workers, std::vector<ImageFile> images, std::string pdf_name);
void spawn_image_decode_job(WorkerThreads& workers, std::vector<Bytes> pictures, ImageMarkPlace place);

}  // namespace qv
