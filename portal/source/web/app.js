// The customers' app frame; its screens are added by the app's own parts.
"use strict";
