#pragma once
// The status texts of an update started from the instrument's OS and verified at its end, in
// order, for an image of two sections: what every front end shows on that road.

#include <string>
#include <vector>

inline const std::vector<std::string> kVerifiedUpdateTexts = {"Rebooting to update mode...",
                                                              "Freeing space...",
                                                              "Sending update...",
                                                              "Freeing space...",
                                                              "Sending update...",
                                                              "Restarting...",
                                                              "Waiting for reboot to complete...",
                                                              "Update completed successfully."};
