# Bash completion for penumbrix-convert: options, their values, and pictures for FILE.

# One line per option: its names, a colon, then what its value is: words to choose from,
# @file (any file), @dir (a folder), @text (no suggestion); nothing for an option that
# takes no value.
_penumbrix_convert_options=(
    "-m --mode:bw g4 g8 all"
    "-o --output:@file"
    "-d --directory:@dir"
    "-f --format:bin c asm var"
    "--calc:ti89 ti92p v200 ti83p ti84pcse ti84pce"
    "--calc-single:"
    "--folder:@text"
    "--pic:@text"
    "--archive:"
    "--asm-style:tasm z80 gas motorola"
    "--rows:"
    "--word:8 16 32"
    "--stdint:"
    "--layout:planes interlaced masked"
    "--index:"
    "-n --name:@text"
    "--bin-size:@text"
    "--fit:@text"
    "--crop:@text"
    "--fill:@text"
    "--pad:@text"
    "--gravity:center north south west east northwest northeast southwest southeast"
    "--screen:ti89 ti92 v200 ti83p ti84p ti84pcse ti84pce"
    "--background:@text"
    "--mask:"
    "--dither:none floyd-steinberg atkinson ordered"
    "--gray:mean luma"
    "--gamma:@text"
    "--contrast:@text"
    "--brightness:@text"
    "--levels:bands nearest"
    "--invert:"
    "--tiles:@text"
    "--preview:"
    "-i --info:"
    "-q --quiet:"
    "--verbose:"
    "-j --jobs:@text"
    "-h --help --help-all:"
    "-v --version:"
)

# The extensions of the picture files that FILE completes.
_penumbrix_convert_pictures="bmp png gif jpg jpeg tga tif tiff webp pbm pgm ppm pnm xpm xbm"

_penumbrix_convert() {
    local cur=${COMP_WORDS[COMP_CWORD]} option= i line
    COMPREPLY=()
    # Bash splits "--mode=g4" at "=" into three words.
    if [[ $cur == = ]]; then
        option=${COMP_WORDS[COMP_CWORD - 1]}
        cur=
    elif ((COMP_CWORD >= 2)) && [[ ${COMP_WORDS[COMP_CWORD - 1]} == = ]]; then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    elif ((COMP_CWORD >= 1)); then
        option=${COMP_WORDS[COMP_CWORD - 1]}
    fi

    # After "--" every word is a FILE.
    local options_end=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == -- ]] && options_end=1
    done

    if ((!options_end)); then
        for line in "${_penumbrix_convert_options[@]}"; do
            [[ " ${line%%:*} " == *" $option "* && -n ${line#*:} ]] || continue
            local IFS=$'\n'
            case ${line#*:} in
                @file)
                    compopt -o filenames 2>/dev/null
                    COMPREPLY=($(compgen -f -- "$cur"))
                    ;;
                @dir)
                    compopt -o filenames 2>/dev/null
                    COMPREPLY=($(compgen -d -- "$cur"))
                    ;;
                @text) ;;
                *)
                    IFS=' '
                    COMPREPLY=($(compgen -W "${line#*:}" -- "$cur"))
                    ;;
            esac
            return 0
        done
        if [[ $cur == -* ]]; then
            local names=()
            for line in "${_penumbrix_convert_options[@]}"; do
                names+=(${line%%:*})
            done
            COMPREPLY=($(compgen -W "${names[*]} --" -- "$cur"))
            return 0
        fi
    fi

    # FILE: pictures by the extensions of the formats it converts, in any case, and folders
    # on the way to them. (The format comes from the content; the extension only narrows.)
    local IFS=$'\n' file extension
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -d -- "$cur"))
    for file in $(compgen -f -- "$cur"); do
        extension=${file##*.}
        [[ $file == *.* && ! -d $file ]] || continue
        [[ " $_penumbrix_convert_pictures " == *" ${extension,,} "* ]] && COMPREPLY+=("$file")
    done
}
complete -F _penumbrix_convert penumbrix-convert
