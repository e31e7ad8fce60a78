#pragma once
// How card pictures are named and shrunk.
#include <string>

#include <glm/vec2.hpp>

// The project's name as one folder name below the pictures folder ('/', '\\', ':' and
// control characters become '_'; a name of dots only is prefixed with '_').
std::string CardPictureFolderName(const std::string& projectName);
// The picture's size divided (truncating), each side at least 1.
glm::ivec2 CardThumbnailSize(glm::ivec2 pictureSize, int divisor);
