-- Settings database of OstrilaneZTXFenn. The build makes bin/camera.sqlite from this file when
-- it is missing; an existing file is never touched.

CREATE TABLE camera (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    ip TEXT, onvifport INTEGER, webport INTEGER, codec TEXT, status TEXT, company TEXT,
    viewindex INTEGER DEFAULT 0, username TEXT, password TEXT, uuid TEXT, type TEXT,
    streammode TEXT, alarmenable INTEGER DEFAULT 0, recordenable INTEGER DEFAULT 0,
    audio INTEGER DEFAULT 0, comment TEXT, forcedecode INTEGER DEFAULT 0);

CREATE TABLE device (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    cameraid INTEGER, name TEXT, comment TEXT, viewtype INTEGER DEFAULT 0);

CREATE TABLE profile (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    cameraid INTEGER, protocol TEXT, rtspurl TEXT, uselive INTEGER DEFAULT 0,
    userecord INTEGER DEFAULT 0, rwidth INTEGER DEFAULT 0, rheight INTEGER DEFAULT 0, profile TEXT);

CREATE TABLE param (key TEXT PRIMARY KEY, value TEXT);

CREATE TABLE ovgroup (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT);

CREATE TABLE groupitem (id INTEGER PRIMARY KEY AUTOINCREMENT, cameraid INTEGER, groupid INTEGER);

CREATE TABLE alarm (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    cameraid INTEGER, enableimage INTEGER DEFAULT 0, imagenum INTEGER DEFAULT 0,
    enablevideo INTEGER DEFAULT 0, videoduration INTEGER DEFAULT 0, motiongap INTEGER DEFAULT 0,
    block TEXT, level INTEGER DEFAULT 0, enableaudio INTEGER DEFAULT 0,
    soundtype INTEGER DEFAULT 0, videopresave INTEGER DEFAULT 0);

CREATE TABLE alarmschedule (
    id INTEGER PRIMARY KEY AUTOINCREMENT, cameraid INTEGER, week INTEGER, templet INTEGER);

CREATE TABLE rschedule (
    id INTEGER PRIMARY KEY AUTOINCREMENT, cameraid INTEGER, week INTEGER, templet INTEGER);

CREATE TABLE templet (
    id INTEGER PRIMARY KEY AUTOINCREMENT, type INTEGER, tindex INTEGER, comment TEXT,
    "1enable" INTEGER DEFAULT 0, "1hourbegin" INTEGER DEFAULT 0, "1minubegin" INTEGER DEFAULT 0,
    "1secondbegin" INTEGER DEFAULT 0, "1hourend" INTEGER DEFAULT 0, "1minuend" INTEGER DEFAULT 0,
    "1secondend" INTEGER DEFAULT 0,
    "2enable" INTEGER DEFAULT 0, "2hourbegin" INTEGER DEFAULT 0, "2minubegin" INTEGER DEFAULT 0,
    "2secondbegin" INTEGER DEFAULT 0, "2hourend" INTEGER DEFAULT 0, "2minuend" INTEGER DEFAULT 0,
    "2secondend" INTEGER DEFAULT 0,
    "3enable" INTEGER DEFAULT 0, "3hourbegin" INTEGER DEFAULT 0, "3minubegin" INTEGER DEFAULT 0,
    "3secondbegin" INTEGER DEFAULT 0, "3hourend" INTEGER DEFAULT 0, "3minuend" INTEGER DEFAULT 0,
    "3secondend" INTEGER DEFAULT 0,
    "4enable" INTEGER DEFAULT 0, "4hourbegin" INTEGER DEFAULT 0, "4minubegin" INTEGER DEFAULT 0,
    "4secondbegin" INTEGER DEFAULT 0, "4hourend" INTEGER DEFAULT 0, "4minuend" INTEGER DEFAULT 0,
    "4secondend" INTEGER DEFAULT 0);

CREATE TABLE round (
    id INTEGER PRIMARY KEY AUTOINCREMENT, enable INTEGER DEFAULT 0, viewnum INTEGER,
    viewindex INTEGER, duration TEXT, camera TEXT);

CREATE TABLE map (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, path TEXT, bkpath TEXT);

CREATE TABLE mapcamera (
    id INTEGER PRIMARY KEY AUTOINCREMENT, mapid INTEGER, cameraid INTEGER, xpos INTEGER,
    ypos INTEGER, name TEXT);

CREATE TABLE log (
    id INTEGER PRIMARY KEY AUTOINCREMENT, type INTEGER, date TEXT, time TEXT, event INTEGER,
    object INTEGER, detail TEXT, user TEXT);
CREATE INDEX log_type_date ON log(type, date, time);

-- No built-in passwords: an empty password means "not set yet"; the first administrator login
-- sets one.
CREATE TABLE user (
    userid TEXT PRIMARY KEY, password TEXT, usertype INTEGER DEFAULT 0,
    islocked INTEGER DEFAULT 0, autologin INTEGER DEFAULT 0);
INSERT INTO user (userid, password, usertype, islocked, autologin) VALUES ('admin', '', 0, 0, 0);
INSERT INTO user (userid, password, usertype, islocked, autologin) VALUES ('viewer', '', 1, 0, 0);

-- The first group, so that new cameras have a home.
INSERT INTO ovgroup (name) VALUES ('Default Group');

-- "Null Template" and "Full Day" of the record (0) and the alarm (1) templates.
INSERT INTO templet (type, tindex) VALUES (0, 0);
INSERT INTO templet (type, tindex, "1enable", "1hourend", "1minuend", "1secondend") VALUES (0, 1, 1, 23, 59, 59);
INSERT INTO templet (type, tindex) VALUES (1, 0);
INSERT INTO templet (type, tindex, "1enable", "1hourend", "1minuend", "1secondend") VALUES (1, 1, 1, 23, 59, 59);
