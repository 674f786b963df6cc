/*
 * Checks ports and host addresses given as text, and writes to the caller's variables only once
 * the whole text has passed.
 */
#include "core/address.h"

bool read_port(const std::string &text, int &port)
{
    // Five digits at most keep stoi from overflowing; 99999 gets through here and fails the range
    // check.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int value = std::stoi(text);
    if (value < 1 || value > 65535)
        return false;
    port = value;
    return true;
}

bool read_host_address(const std::string &text, std::string &host, int &port)
{
    // With no colon this is npos, and substr then takes the whole text.
    const size_t colon = text.rfind(':');
    const std::string name = text.substr(0, colon);
    int given = port;
    if (colon != std::string::npos && !read_port(text.substr(colon + 1), given))
        return false;
    if (name.empty() || name.size() > longest_host_name ||
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") !=
            std::string::npos)
        return false;
    host = name;
    port = given;
    return true;
}
