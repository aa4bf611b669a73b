-- The install folder at the start of the system PATH while the programs are
-- installed, as WiX's Environment element would have it (wixl has none):
-- "=-*" sets it on install and takes it out on removal, ";[~]" keeps the rest.
-- At the start, not the end: Wine's msiexec takes an entry out with the
-- separator after it, so an entry at the end would leave a ";" behind, and an
-- upgrade ";;". The folder holds no program named as a system one.
CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)
INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) VALUES ('PATH', '=-*PATH', '[INSTALLDIR];[~]', 'Programs')
-- Where WiX's standard sequence has them: after the old files go, after the new ones come.
INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)
INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)
