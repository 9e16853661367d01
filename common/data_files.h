#pragma once
// The names of the files both programs take from their folder.

#include <string>
#include <vector>

// The picture file that item 1 of the menu names by its digit, '1' to '9'.
std::string picture_file_name(char digit);
// The files the saver takes: the options and the pictures.
std::vector<std::string> saver_file_names();
