// The helper's side: reads the asked facts of each file sent over the socket.
#pragma once

// Serves requests on kChildSocketFd until the program closes it; returns the
// helper's exit code.
int serveMetadata();
