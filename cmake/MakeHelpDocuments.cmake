# cmake -DSOFFICE=... -DGUIDE=guide.html -DREADME=README.md -DWORK=folder -DOUTDIR=folder -DSTAMP=file
#       -P MakeHelpDocuments.cmake
# Writes the pages of the quick start guide and of the command-line documentation from their sources, then
# converts them and the user guide in one run, in a folder of its own with a profile of its own (an office
# suite already running for the user does not take the job over), within a time limit, and moves each PDF into
# place only when it is whole. The pages are read as text documents, not as web pages: the web layout drops
# the title heading and puts an empty first page before the text.
set(guideName "Quillora-UserGuide")
set(quickName "Pelloran and Quillora Quick Start Guide")
set(optionsName "Quillora_CommandLine_Options")
file(REMOVE_RECURSE ${WORK}/out ${WORK}/in)
file(MAKE_DIRECTORY ${WORK}/in)

# The quick start guide: the user guide up to its section on files.
file(READ ${GUIDE} guide)
string(REGEX MATCH "<h2[^>]*>5\\." cutAt "${guide}")
if(cutAt)
  string(FIND "${guide}" "${cutAt}" cut)
  string(SUBSTRING "${guide}" 0 ${cut} quick)
else()
  string(FIND "${guide}" "</body>" cut)
  string(SUBSTRING "${guide}" 0 ${cut} quick)
endif()
string(REGEX REPLACE "<title>[^<]*</title>" "<title>${quickName}</title>" quick "${quick}")
string(REGEX REPLACE "<h1>[^<]*</h1>" "<h1>${quickName}</h1>" quick "${quick}")
# The guide's later sections are not in it: a reference to them names the documents that hold them.
string(REGEX REPLACE "\\(section [0-9]+\\)" "(Help &gt; CommandLine Documentation (Local))" quick "${quick}")
string(APPEND quick "<p>Files, checking, sending, the windows and the keys: Help &gt; User Guide (Local). "
       "Converting files without the editor: Help &gt; CommandLine Documentation (Local).</p>\n</body>\n</html>\n")
file(WRITE "${WORK}/in/${quickName}.html" "${quick}")

# The command-line documentation: the README's batch section, its paragraphs and code spans as HTML.
file(READ ${README} readme)
string(FIND "${readme}" "\n## Batch mode\n" from)
set(options "")
if(from GREATER -1)
  math(EXPR from "${from} + 15")
  string(SUBSTRING "${readme}" ${from} -1 options)
  string(FIND "${options}" "\n## " to)
  if(to GREATER -1)
    string(SUBSTRING "${options}" 0 ${to} options)
  endif()
endif()
string(STRIP "${options}" options)
string(REPLACE "&" "&amp;" options "${options}")
string(REPLACE "<" "&lt;" options "${options}")
string(REPLACE ">" "&gt;" options "${options}")
string(REGEX REPLACE "`([^`]*)`" "<code>\\1</code>" options "${options}")
string(REGEX REPLACE "\n[ \t]*\n" "</p>\n<p>" options "${options}")
file(WRITE "${WORK}/in/${optionsName}.html"
     "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Quillora Command-Line Options</title>\n"
     "<style>body { font-family: sans-serif; font-size: 10.5pt; line-height: 1.35; } code { font-family: monospace; }</style>\n"
     "</head>\n<body>\n<h1>Quillora Command-Line Options</h1>\n<p>${options}</p>\n</body>\n</html>\n")
configure_file(${GUIDE} "${WORK}/in/${guideName}.html" COPYONLY)

set(made "")
if(NOT SOFFICE OR NOT EXISTS "${SOFFICE}")
  message(WARNING "No office suite converter (soffice) was found: the help documents (PDF) are not made.")
elseif(from EQUAL -1)
  message(WARNING "The README has no batch section: the help documents (PDF) are not made.")
else()
  execute_process(
    COMMAND ${SOFFICE} -env:UserInstallation=file://${WORK}/profile --headless --norestore --nolockcheck
            "--infilter=HTML (StarWriter)" --convert-to pdf:writer_pdf_Export --outdir ${WORK}/out
            "${WORK}/in/${guideName}.html" "${WORK}/in/${quickName}.html" "${WORK}/in/${optionsName}.html"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 240)
  foreach(name IN ITEMS "${guideName}" "${quickName}" "${optionsName}")
    set(pdf "${WORK}/out/${name}.pdf")
    set(whole FALSE)
    if(result EQUAL 0 AND EXISTS "${pdf}")
      file(SIZE "${pdf}" size)
      if(size GREATER 1000)
        file(RENAME "${pdf}" "${OUTDIR}/${name}.pdf" RESULT moved)
        if(moved EQUAL 0)
          set(whole TRUE)
          list(APPEND made "${name}")
        else()
          set(err "${moved}")
        endif()
      endif()
    endif()
    if(NOT whole)
      message(WARNING "${name}.pdf could not be made (${result}): ${err}")
    endif()
  endforeach()
endif()
# The stamp is written either way: a build without the documents is not slowed by trying again each time.
file(WRITE ${STAMP} "${made}\n")
