user_pref("app.update.lastUpdateTime.addon-background-update-timer", 1700000000);
user_pref("general.useragent.locale", "de");
