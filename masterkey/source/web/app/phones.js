// Every phone field of the desk is written out as "(xxx)xxx-xxxx" when it is left
// (shared/webui/phone.js), before the screen's own change handling saves it.
if (typeof document !== "undefined") watchPhoneFields(document);
