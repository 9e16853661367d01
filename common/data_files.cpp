/*
 * Builds the saver's file names: the options file first, then QUIV0001.PIC up to QUIV0009.PIC, in
 * digit order.
 */
#include "common/data_files.h"

#include "common/options_read.h"

std::string picture_file_name(char digit) {
  return std::string("QUIV000") + digit + ".PIC";
}

std::vector<std::string> saver_file_names() {
  std::vector<std::string> names{std::string(kOptionsFileName)};
  for (char digit = '1'; digit <= '9'; ++digit) names.push_back(picture_file_name(digit));
  return names;
}
