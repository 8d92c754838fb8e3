// The service worker of the customers' app; its offline copies are added with the app's screens.
"use strict";
