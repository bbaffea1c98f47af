# SPDX-License-Identifier: GPL-3.0-or-later
"""A LibreOffice user profile set to the Chinese (PRC) locale, so that its
"as shown" exports show cells as a Chinese user's LibreOffice does."""
import os


def make_profile(folder):
    """Writes the profile under folder; returns its path for -env:UserInstallation."""
    profile = os.path.join(folder, 'profile')
    os.makedirs(os.path.join(profile, 'user'))
    with open(os.path.join(profile, 'user', 'registrymodifications.xcu'), 'w') as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<oor:items xmlns:oor="http://openoffice.org/2001/registry" '
                'xmlns:xs="http://www.w3.org/2001/XMLSchema" '
                'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n')
        for prop in ('ooSetupSystemLocale', 'ooLocale'):
            f.write('<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="%s" '
                    'oor:op="fuse"><value>zh-CN</value></prop></item>\n' % prop)
        f.write('</oor:items>\n')
    return profile
