// Writes a CT series of coded slices (slice_code.h) for the scroll journey
// and the scroll benchmark: one Part 10 file per slice, 16-bit unsigned,
// explicit VR little endian, slice k at z = -k mm with instance number k + 1.
//   slice_phantom <dir> <count> [size]
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dctk.h>

#include "slice_code.h"

namespace {

// Fixed UIDs make every run produce the same study and series, so two runs into different folders
// yield files that claim the same identity.
const char* kStudy = "2.25.31310001";
const char* kSeries = "2.25.31310001.1";

// Builds the whole data set in memory, then saves it; the result is false when the save fails.
bool write_slice(const std::filesystem::path& path, int index, int size) {
  DcmFileFormat file;
  DcmDataset* d = file.getDataset();
  // UIDs must differ between slices, so the instance number is appended to the series UID: index 0
  // ends in ".1.1".
  std::string sop = std::string(kSeries) + "." + std::to_string(index + 1);
  char position[64];
  // A backslash separates the values of a multi-valued DICOM string, so index 3 gives "0\0\-3".
  std::snprintf(position, sizeof position, "0\\0\\%d", -index);
  d->putAndInsertString(DCM_SOPClassUID, UID_CTImageStorage);
  d->putAndInsertString(DCM_SOPInstanceUID, sop.c_str());
  d->putAndInsertString(DCM_PatientName, "SCROLL^PHANTOM");
  d->putAndInsertString(DCM_PatientID, "000031031");
  d->putAndInsertString(DCM_StudyInstanceUID, kStudy);
  d->putAndInsertString(DCM_SeriesInstanceUID, kSeries);
  d->putAndInsertString(DCM_StudyDate, "20240105");
  d->putAndInsertString(DCM_StudyTime, "100000");
  d->putAndInsertString(DCM_Modality, "CT");
  d->putAndInsertString(DCM_SeriesNumber, "1");
  d->putAndInsertString(DCM_SeriesDescription, "coded slices");
  d->putAndInsertString(DCM_InstanceNumber, std::to_string(index + 1).c_str());
  d->putAndInsertString(DCM_FrameOfReferenceUID, "2.25.31310001.9");
  d->putAndInsertString(DCM_ImagePositionPatient, position);
  // Rows run along +x and columns along +y, so the slice normal is the z axis, along which the
  // positions step.
  d->putAndInsertString(DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0");
  d->putAndInsertString(DCM_SliceThickness, "1");
  d->putAndInsertString(DCM_SliceLocation, std::to_string(-index).c_str());
  d->putAndInsertString(DCM_PixelSpacing, "0.5\\0.5");
  // Must stay in step with kBright and kDark: 2024 - 1024 = 1000 and 24 - 1024 = -1000.
  d->putAndInsertString(DCM_RescaleIntercept, "-1024");
  d->putAndInsertString(DCM_RescaleSlope, "1");
  d->putAndInsertString(DCM_WindowCenter, "40");
  d->putAndInsertString(DCM_WindowWidth, "400");
  d->putAndInsertUint16(DCM_SamplesPerPixel, 1);
  d->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
  d->putAndInsertUint16(DCM_Rows, static_cast<Uint16>(size));
  d->putAndInsertUint16(DCM_Columns, static_cast<Uint16>(size));
  d->putAndInsertUint16(DCM_BitsAllocated, 16);
  // Twelve bits hold values up to 4095, enough for kBright. The high bit is one less than the bits
  // stored.
  d->putAndInsertUint16(DCM_BitsStored, 12);
  d->putAndInsertUint16(DCM_HighBit, 11);
  d->putAndInsertUint16(DCM_PixelRepresentation, 0);
  // Row-major order, as DICOM expects: pixel (x, y) lands at y * size + x.
  std::vector<Uint16> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) pixels[static_cast<std::size_t>(y) * size + x] = vx::screen::pixel(index, size, x, y);
  d->putAndInsertUint16Array(DCM_PixelData, pixels.data(), static_cast<unsigned long>(pixels.size()));
  return file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: slice_phantom <dir> <count> [size]\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  int count = std::stoi(argv[2]);
  int size = argc == 4 ? std::stoi(argv[3]) : 512;
  // The index has kBits bits, so a count above 1024 would repeat codes. The grid spans half the
  // image, so a size of 24 leaves 12 pixels for 12 columns, one each; anything smaller would lose
  // columns.
  if (count < 1 || count > (1 << vx::screen::kBits) || size < 2 * vx::screen::kColumns) {
    std::fprintf(stderr, "slice_phantom: 1 to %d slices of at least %d pixels\n", 1 << vx::screen::kBits,
                 2 * vx::screen::kColumns);
    return 2;
  }
  std::filesystem::create_directories(dir);
  // k counts from 0 as the coded index, while file names and instance numbers count from 1.
  for (int k = 0; k < count; ++k) {
    char name[32];
    // Zero padding keeps name order equal to slice order, up to the largest allowed name,
    // "1024.dcm".
    std::snprintf(name, sizeof name, "%04d.dcm", k + 1);
    // The first failure ends the run with status 1, and slices already written stay in the folder.
    if (!write_slice(dir / name, k, size)) {
      std::fprintf(stderr, "slice_phantom: cannot write %s\n", (dir / name).c_str());
      return 1;
    }
  }
  return 0;
}
